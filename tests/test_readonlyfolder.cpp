// A game folder the player may not write: installed by another user, or on a read-only disk.
// A file the player may write inside it cannot get a temporary file beside it, so it is
// rewritten in place; a read-only file still fails. A start there is never stuck: the window
// names the folder, and the game starts from it as it is.
#include "app/Launcher.h"
#include "core/LauncherError.h"
#include "core/Lifecycle.h"
#include "game/ConfigFixups.h"
#include "net/HttpClient.h"
#include "settings/LauncherSettings.h"
#include "support/DeadPort.h"
#include "support/ExtraMounts.h"
#include "support/FakeView.h"
#include "support/Installation.h"
#include "support/LauncherProcess.h"
#include "support/RecordingBoxes.h"
#include "support/StartupRun.h"
#include "support/TestFiles.h"
#include "ui/TForm1.h"

#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

#include <optional>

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

// The launcher's real window over an installation, as the entry point puts them together.
struct Window {
    explicit Window(Installation &install)
        : Life([this] { ++Quits; }), Form(Boxes, Life), Client(CreateHttpClient()),
          Logic(State, Form, Life, *Client, install.AppDir(), {}, UnsignedBuild()) {
        Form.SetLauncher(&Logic);
    }
    void Start() {
        Life.BeginStartup();
        Logic.RunStartup();
        Life.EndStartup();
    }
    QStringList Log() {
        // The log lays out its lines in the normal cycle of the event loop.
        if (!QTest::qWaitFor([this] { return Form.LogCaughtUp(); })) {
            return {QStringLiteral("the log never caught up")};
        }
        return Form.Memo1->toPlainText().split(u'\n');
    }

    int Quits = 0;
    LauncherState State;
    RecordingBoxes Boxes;
    Lifecycle Life;
    TForm1 Form;
    std::unique_ptr<HttpClient> Client;
    Launcher Logic;
};

// An installation the player owns none of: the administrator's files, open to read.
void OpenToRead(const Installation &install) {
    for (const QString &entry : {QString(), QStringLiteral("basevrx"), QStringLiteral("VRX.exe")}) {
        QVERIFY(::chmod(QFile::encodeName(install.Path(entry)).constData(), 0755) == 0);
    }
}

// The lines a start in a folder that cannot be written ends with: the folder and the reason,
// then each fix-up that could not be written.
QStringList ReadOnlyEnding(const Installation &install, const QString &reason) {
    const QString cfg = install.Path(QStringLiteral("basevrx/"));
    return {QStringLiteral("Error: Cannot write to the game folder, so it is not updated: ") +
                install.AppDir() + QStringLiteral(" (") + reason + u')',
            QStringLiteral("Error: Cannot create file \"") + cfg +
                QStringLiteral("vrxconfig.cfg\". ") + reason,
            QStringLiteral("Error: Cannot create file \"") + cfg +
                QStringLiteral("autoexec.cfg\". ") + reason};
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
    void startInAFolderThatCannotBeWritten_data();
    void startInAFolderThatCannotBeWritten();
    void launcherProcessOnAReadOnlyDisk();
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

void TestReadOnlyFolder::startInAFolderThatCannotBeWritten_data() {
    QTest::addColumn<bool>("otherUsersFolder"); // else a read-only mount, which binds root too
    QTest::addColumn<QString>("reason");
    QTest::newRow("installed by another user") << true << "Permission denied";
    QTest::newRow("read-only disk") << false << "Read-only file system";
}

// The window shows why nothing is updated, no box waits, and Start starts the game.
void TestReadOnlyFolder::startInAFolderThatCannotBeWritten() {
    QFETCH(bool, otherUsersFolder);
    QFETCH(QString, reason);
    Installation install;
    install.AddStandInGame();
    install.AddBaseFolder();
    install.WriteSettings(QStringLiteral("[LAUNCHER]\r\nPrimaryHost=%1\r\nFallbackHost=%1\r\n")
                              .arg(NoAnswer().Host()));
    OpenToRead(install);
    const QByteArray config = ReadFile(install.Path(QStringLiteral("basevrx/vrxconfig.cfg")));
    BindMount readOnly;
    if (!otherUsersFolder) {
        QString folder = install.AppDir();
        folder.chop(1);
        if (!readOnly.Mount(folder, folder, true)) {
            QSKIP(qPrintable(readOnly.Problem()));
        }
    }
    const QStringList content = FolderContent(install);
    Window window(install);
    {
        std::optional<AsPlayer> player;
        if (otherUsersFolder && !player.emplace().IsPossible()) {
            QSKIP("cannot act as an ordinary user here, and root writes any folder");
        }
        window.Start();

        QCOMPARE(window.Log(), QStringList({"Welcome to VRX 0.77.", "Checking for updates..."}) +
                                   ReadOnlyEnding(install, reason));
        QVERIFY(window.Boxes.Errors.isEmpty());
        QVERIFY(window.Boxes.Messages.isEmpty());
        QVERIFY(!window.Form.Timer1.isActive()); // the player sees why, then starts the game
        QVERIFY(window.Form.Button1->isEnabled());
        QTest::mouseClick(window.Form.Button1, Qt::LeftButton);
        QCOMPARE(window.Quits, 1); // the game was started, and the launcher ends
    }
    QCOMPARE(ReadFile(install.Path(QStringLiteral("basevrx/vrxconfig.cfg"))), config);
    QCOMPARE(FolderContent(install), content);
}

// The built launcher on a read-only disk, as a player starts it: it gets as far as naming the
// folder and then waits for the player, with no error box.
void TestReadOnlyFolder::launcherProcessOnAReadOnlyDisk() {
    Installation install;
    install.AddStandInGame();
    install.AddBaseFolder();
    install.WriteSettings(QStringLiteral("[LAUNCHER]\r\nPrimaryHost=%1\r\nFallbackHost=%1\r\n")
                              .arg(NoAnswer().Host()));
    BindMount readOnly;
    LauncherProcess launcher(install.AppDir());
    QVERIFY(launcher.Install());
    QString folder = install.AppDir();
    folder.chop(1);
    if (!readOnly.Mount(folder, folder, true)) {
        QSKIP(qPrintable(readOnly.Problem()));
    }
    QVERIFY(launcher.Start());

    const QStringList ending = ReadOnlyEnding(install, QStringLiteral("Read-only file system"));
    QVERIFY2(launcher.WaitForOutput(ending.constLast().toUtf8()), launcher.Output().constData());
    const QByteArray output = launcher.Output();
    QVERIFY2(output.contains(("Checking for updates...\n" + ending.join(u'\n')).toUtf8()),
             output.constData());
    QVERIFY2(!output.contains("Another launcher") && !output.contains("Start-up stopped"),
             output.constData());
    QCOMPARE(LaunchersIn(launcher.Program()).size(), 1); // waiting for the player
}

QTEST_MAIN(TestReadOnlyFolder)
#include "test_readonlyfolder.moc"
