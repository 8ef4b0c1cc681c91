// A file the player may write inside a folder the player may not: no temporary file can be
// made beside it, so it is rewritten in place. A read-only file still fails.
#include "core/LauncherError.h"
#include "game/ConfigFixups.h"
#include "settings/LauncherSettings.h"
#include "support/FakeView.h"
#include "support/Installation.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace vrx;
using namespace vrx::test;

namespace {

constexpr uid_t Player = 65534; // nobody

// The test as an ordinary player for as long as it lives. An administrator passes every
// permission test, so as root the folder would be written anyway. Only the effective ids
// change; the saved ones give the rights back at the end.
class AsPlayer {
public:
    AsPlayer() {
        if (::geteuid() == 0) {
            Dropped = ::setegid(Player) == 0 && ::seteuid(Player) == 0;
            Possible = Dropped;
        }
    }
    ~AsPlayer() {
        if (Dropped) {
            (void)::seteuid(0);
            (void)::setegid(0);
        }
    }
    bool IsPossible() const { return Possible; }

private:
    bool Dropped = false;
    bool Possible = true;
};

// basevrx belongs to the system and is read-only; the player owns the files in it, writable
// or not as the row says.
void LockFolder(const Installation &install, const QString &file, bool fileWritable) {
    const QByteArray path = QFile::encodeName(install.Path(QStringLiteral("basevrx/") + file));
    if (::geteuid() == 0) {
        QVERIFY(::chown(path.constData(), Player, Player) == 0);
    }
    QVERIFY(::chmod(path.constData(), fileWritable ? 0644 : 0444) == 0);
    QVERIFY(::chmod(QFile::encodeName(install.Path(QStringLiteral("basevrx"))).constData(), 0555) ==
            0);
    // The way in stays open to the player.
    QVERIFY(::chmod(QFile::encodeName(install.AppDir()).constData(), 0755) == 0);
}

void Unlock(const Installation &install) {
    ::chmod(QFile::encodeName(install.Path(QStringLiteral("basevrx"))).constData(), 0755);
}

QStringList FolderContent(const Installation &install) {
    return QDir(install.Path(QStringLiteral("basevrx")))
        .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

class TestReadOnlyFolder : public QObject {
    Q_OBJECT

private slots:
    void settingsWrite_data();
    void settingsWrite();
    void configFixup_data();
    void configFixup();
};

void TestReadOnlyFolder::settingsWrite_data() {
    QTest::addColumn<bool>("fileWritable");
    QTest::newRow("writable file") << true;
    QTest::newRow("read-only file") << false;
}

void TestReadOnlyFolder::settingsWrite() {
    QFETCH(bool, fileWritable);
    Installation install;
    install.AddBaseFolder();
    const QByteArray before = "[LAUNCHER]\r\nAutoStart=1\r\nUpdate=33\r\n";
    WriteFile(install.Path(QStringLiteral("basevrx/vrxsetup.ini")), before);
    LockFolder(install, QStringLiteral("vrxsetup.ini"), fileWritable);
    auto unlock = qScopeGuard([&install] { Unlock(install); });
    const QStringList content = FolderContent(install);

    LauncherSettings settings(install.AppDir());
    QString failure;
    {
        AsPlayer player;
        if (!player.IsPossible()) {
            QSKIP("cannot act as an ordinary user here, and root writes any folder");
        }
        try {
            settings.WriteUpdate(34);
        } catch (const LauncherError &error) {
            failure = error.Message;
        }
    }
    const QByteArray after = ReadFile(settings.FilePath());
    if (fileWritable) {
        QCOMPARE(failure, QString());
        QCOMPARE(after, QByteArray("[LAUNCHER]\r\nAutoStart=1\r\nUpdate=34\r\n"));
    } else {
        QCOMPARE(failure, QStringLiteral("Unable to write to ") + settings.FilePath());
        QCOMPARE(after, before);
    }
    QCOMPARE(FolderContent(install), content); // nothing left beside it
}

void TestReadOnlyFolder::configFixup_data() {
    QTest::addColumn<bool>("fileWritable");
    QTest::newRow("writable file") << true;
    QTest::newRow("read-only file") << false;
}

// The name fix-up of vrxconfig.cfg at every start.
void TestReadOnlyFolder::configFixup() {
    QFETCH(bool, fileWritable);
    Installation install;
    install.AddBaseFolder();
    const QString cfg = install.Path(QStringLiteral("basevrx/vrxconfig.cfg"));
    const QByteArray before = ReadFile(cfg);
    LockFolder(install, QStringLiteral("vrxconfig.cfg"), fileWritable);
    auto unlock = qScopeGuard([&install] { Unlock(install); });
    const QStringList content = FolderContent(install);

    FakeView view;
    ConfigFixups fixups(install.AppDir(), view);
    QString failure;
    {
        AsPlayer player;
        if (!player.IsPossible()) {
            QSKIP("cannot act as an ordinary user here, and root writes any folder");
        }
        try {
            (void)fixups.CheckName();
        } catch (const LauncherError &error) {
            failure = error.Message;
        }
    }
    const QByteArray after = ReadFile(cfg);
    if (fileWritable) {
        QCOMPARE(failure, QString());
        QVERIFY2(
            QRegularExpression(QStringLiteral("^bind w \\+forward\\r\\nname player\\d+\\r\\n$"))
                .match(QString::fromLatin1(after))
                .hasMatch(),
            after.constData());
    } else {
        QVERIFY2(failure.startsWith(QStringLiteral("Cannot create file \"") + cfg + u'"'),
                 qPrintable(failure));
        QCOMPARE(after, before);
    }
    QVERIFY(view.Messages.isEmpty());
    QCOMPARE(FolderContent(install), content);
}

QTEST_GUILESS_MAIN(TestReadOnlyFolder)
#include "test_readonlyfolder.moc"
