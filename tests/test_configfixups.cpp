#include "core/LauncherError.h"
#include "game/ConfigFixups.h"
#include "support/FakeView.h"
#include "support/TestFiles.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

using vrx::test::ReadFile;
using vrx::test::WriteFile;

namespace {

// Fixtures get an old modification time, so that "not rewritten" can be seen on disk.
const QDateTime OldTime(QDate(2001, 2, 3), QTime(4, 5, 6), QTimeZone::utc());

void Age(const QString &path) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.setFileTime(OldTime, QFileDevice::FileModificationTime));
}

// "#" in an expected text stands for a drawn number; returns the numbers, or an empty list
// with a failure when the bytes do not fit.
bool MatchDrawn(const QByteArray &actual, const QByteArray &expected, QList<int> &numbers) {
    QString pattern;
    const QList<QByteArray> parts = expected.split('#');
    for (qsizetype i = 0; i < parts.size(); ++i) {
        if (i > 0) {
            pattern += QStringLiteral("([1-9][0-9]{0,2})");
        }
        pattern += QRegularExpression::escape(QString::fromLatin1(parts[i]));
    }
    const QRegularExpression regex(QRegularExpression::anchoredPattern(pattern));
    const QRegularExpressionMatch match = regex.match(QString::fromLatin1(actual));
    if (!match.hasMatch()) {
        return false;
    }
    for (int group = 1; group <= regex.captureCount(); ++group) {
        numbers << match.captured(group).toInt();
    }
    return true;
}

// Makes a file unreadable for as long as it lives, as a player's machine does: without read
// permission here; on Windows, held open by another program that shares it with nobody.
class UnreadableFile {
public:
    explicit UnreadableFile(const QString &path) : Path(path) {
#ifdef Q_OS_WIN
        Handle = CreateFileW(reinterpret_cast<const wchar_t *>(path.utf16()), GENERIC_READ, 0,
                             nullptr, OPEN_EXISTING, 0, nullptr);
        Made = Handle != INVALID_HANDLE_VALUE;
#else
        Made = QFile::setPermissions(path, {});
#endif
    }
    ~UnreadableFile() {
#ifdef Q_OS_WIN
        if (Made) {
            CloseHandle(Handle);
        }
#else
        QFile::setPermissions(Path, QFile::ReadOwner | QFile::WriteOwner);
#endif
    }
    UnreadableFile(const UnreadableFile &) = delete;
    UnreadableFile &operator=(const UnreadableFile &) = delete;

    bool Made = false;

private:
    QString Path;
#ifdef Q_OS_WIN
    HANDLE Handle = INVALID_HANDLE_VALUE;
#endif
};

} // namespace

// A missing file is shown in a box, as the start-up sequence shows it.
void Show(vrx::test::FakeView &view, const vrx::Status &fixup) {
    if (!fixup) {
        view.ShowMessage(fixup.Error());
    }
}

class TestConfigFixups : public QObject {
    Q_OBJECT

private:
    QTemporaryDir Dir;
    // Spelled as the launcher spells the game folder, so errors name the paths the same way.
    QString AppDir() const { return QDir::toNativeSeparators(Dir.path() + u'/'); }
    QString ConfigPath() const {
        return QDir::toNativeSeparators(Dir.filePath(QStringLiteral("basevrx/vrxconfig.cfg")));
    }
    QString AutoexecPath() const {
        return QDir::toNativeSeparators(Dir.filePath(QStringLiteral("basevrx/autoexec.cfg")));
    }

    void VerifyUntouched(const QString &path, const QByteArray &before) {
        QCOMPARE(ReadFile(path), before);
        QCOMPARE(QFileInfo(path).lastModified().toUTC(), OldTime);
    }

    void VerifyOnlyFiles(const QStringList &names) {
        QStringList expected = names;
        expected.sort();
        QCOMPARE(QDir(AppDir() + QStringLiteral("basevrx")).entryList(QDir::Files, QDir::Name),
                 expected);
    }

    void VerifyDrawnFile(const QString &path, const QByteArray &expected, int draws) {
        const QByteArray actual = ReadFile(path);
        QList<int> numbers;
        QVERIFY2(MatchDrawn(actual, expected, numbers), actual.toPercentEncoding(" ").constData());
        QCOMPARE(numbers.size(), draws);
        for (int number : numbers) {
            QVERIFY(number >= 1 && number <= 998);
        }
    }

private slots:
    void init() {
        QVERIFY(Dir.isValid());
        QDir dir(AppDir() + QStringLiteral("basevrx"));
        dir.removeRecursively();
        QVERIFY(QDir().mkpath(dir.path()));
    }

    void checkName_data() {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QByteArray>("after"); // empty: the file is not rewritten
        QTest::addColumn<int>("draws");
        QTest::newRow("lower case")
            << QByteArray("name player\r\n") << QByteArray("name player#\r\n") << 1;
        QTest::newRow("capitalised") << QByteArray("bind x y\r\nName Player\r\nseta z 1\r\n")
                                     << QByteArray("bind x y\r\nname player#\r\nseta z 1\r\n") << 1;
        QTest::newRow("upper case")
            << QByteArray("NAME PLAYER\r\n") << QByteArray("name player#\r\n") << 1;
        QTest::newRow("two lines") << QByteArray("name player\r\nx\r\nname player\r\n")
                                   << QByteArray("name player#\r\nx\r\nname player#\r\n") << 2;
        QTest::newRow("LF breaks rewritten")
            << QByteArray("a\nname player\nb\n") << QByteArray("a\r\nname player#\r\nb\r\n") << 1;
        QTest::newRow("CR breaks rewritten")
            << QByteArray("a\rname player\rb") << QByteArray("a\r\nname player#\r\nb\r\n") << 1;
        QTest::newRow("last line without break")
            << QByteArray("a\r\nname player") << QByteArray("a\r\nname player#\r\n") << 1;
        QTest::newRow("empty lines kept") << QByteArray("\r\n\nname player\r\r\n")
                                          << QByteArray("\r\n\r\nname player#\r\n\r\n") << 1;
        QTest::newRow("NUL byte keeps what follows")
            << QByteArrayLiteral("a\0b\r\nname player\r\nc\0\r\nd\r\n")
            << QByteArrayLiteral("a\0b\r\nname player#\r\nc\0\r\nd\r\n") << 1;
        QTest::newRow("other bytes kept")
            << QByteArray("\xe9l\xe8ve \xc9\r\nname player\r\n")
            << QByteArray("\xe9l\xe8ve \xc9\r\nname player#\r\n") << 1;
        QTest::newRow("trailing blank") << QByteArray("name player \r\n") << QByteArray() << 0;
        QTest::newRow("leading blank") << QByteArray(" name player\r\n") << QByteArray() << 0;
        QTest::newRow("two blanks") << QByteArray("name  player\r\n") << QByteArray() << 0;
        QTest::newRow("tab") << QByteArray("name\tplayer\r\n") << QByteArray() << 0;
        QTest::newRow("already numbered") << QByteArray("name player12\r\n") << QByteArray() << 0;
        QTest::newRow("quoted") << QByteArray("name \"player\"\r\n") << QByteArray() << 0;
        QTest::newRow("LF without match") << QByteArray("a\nname bob\n") << QByteArray() << 0;
        QTest::newRow("empty file") << QByteArray() << QByteArray() << 0;
    }

    void checkName() {
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, after);
        QFETCH(int, draws);
        WriteFile(ConfigPath(), before);
        Age(ConfigPath());
        vrx::test::FakeView view;
        Show(view, vrx::ConfigFixups(AppDir(), view).CheckName());
        if (after.isEmpty()) {
            VerifyUntouched(ConfigPath(), before);
        } else {
            VerifyDrawnFile(ConfigPath(), after, draws);
        }
        QVERIFY(view.Messages.isEmpty());
        QVERIFY(view.Log.isEmpty());
        VerifyOnlyFiles({QStringLiteral("vrxconfig.cfg")});
    }

    // Each line gets a draw of its own, not one number for all of them.
    void checkNameDrawsPerLine() {
        constexpr int Lines = 50;
        QByteArray before;
        QByteArray after;
        for (int i = 0; i < Lines; ++i) {
            before += "name player\n";
            after += "name player#\r\n";
        }
        WriteFile(ConfigPath(), before);
        vrx::test::FakeView view;
        Show(view, vrx::ConfigFixups(AppDir(), view).CheckName());
        QList<int> numbers;
        QVERIFY(MatchDrawn(ReadFile(ConfigPath()), after, numbers));
        QCOMPARE(numbers.size(), Lines);
        QVERIFY(QSet<int>(numbers.begin(), numbers.end()).size() > 1);
    }

    void checkAaa_data() {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QByteArray>("after"); // empty: the file is not rewritten
        QTest::newRow("empty file") << QByteArray() << QByteArray("aaa\r\n");
        QTest::newRow("appended") << QByteArray("exec x.cfg\r\n")
                                  << QByteArray("exec x.cfg\r\naaa\r\n");
        QTest::newRow("last line without break")
            << QByteArray("a\nb") << QByteArray("a\r\nb\r\naaa\r\n");
        QTest::newRow("CR breaks") << QByteArray("a\rb\r") << QByteArray("a\r\nb\r\naaa\r\n");
        QTest::newRow("one empty line") << QByteArray("\r\n") << QByteArray("\r\naaa\r\n");
        QTest::newRow("trailing blank is no match")
            << QByteArray("aaa \r\n") << QByteArray("aaa \r\naaa\r\n");
        QTest::newRow("longer line is no match")
            << QByteArray("aaaa\r\n") << QByteArray("aaaa\r\naaa\r\n");
        QTest::newRow("NUL byte keeps what follows")
            << QByteArrayLiteral("a\0\r\nb\0c\r\nd")
            << QByteArrayLiteral("a\0\r\nb\0c\r\nd\r\naaa\r\n");
        QTest::newRow("present") << QByteArray("x\r\naaa\r\ny\r\n") << QByteArray();
        QTest::newRow("upper case counts") << QByteArray("AAA\r\n") << QByteArray();
        QTest::newRow("present, LF breaks kept") << QByteArray("x\naAa\ny") << QByteArray();
    }

    void checkAaa() {
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, after);
        WriteFile(AutoexecPath(), before);
        Age(AutoexecPath());
        vrx::test::FakeView view;
        Show(view, vrx::ConfigFixups(AppDir(), view).CheckAaa());
        if (after.isEmpty()) {
            VerifyUntouched(AutoexecPath(), before);
        } else {
            QCOMPARE(ReadFile(AutoexecPath()), after);
        }
        QVERIFY(view.Messages.isEmpty());
        QVERIFY(view.Log.isEmpty());
        VerifyOnlyFiles({QStringLiteral("autoexec.cfg")});
    }

    void missingFiles_data() {
        QTest::addColumn<bool>("config");
        QTest::addColumn<bool>("autoexec");
        QTest::addColumn<QStringList>("messages");
        QTest::newRow("vrxconfig.cfg missing")
            << false << true << QStringList{QStringLiteral("Error: vrxconfig.cfg not found!")};
        QTest::newRow("autoexec.cfg missing")
            << true << false << QStringList{QStringLiteral("Error: autoexec.cfg not found!")};
        QTest::newRow("both missing")
            << false << false
            << QStringList{QStringLiteral("Error: vrxconfig.cfg not found!"),
                           QStringLiteral("Error: autoexec.cfg not found!")};
    }

    // As at start-up: both run, whatever the first one found.
    void missingFiles() {
        QFETCH(bool, config);
        QFETCH(bool, autoexec);
        QFETCH(QStringList, messages);
        if (config) {
            WriteFile(ConfigPath(), "Name Player\n");
        }
        if (autoexec) {
            WriteFile(AutoexecPath(), "bind a b\n");
        }
        vrx::test::FakeView view;
        vrx::ConfigFixups fixups(AppDir(), view);
        Show(view, fixups.CheckName());
        Show(view, fixups.CheckAaa());
        QCOMPARE(view.Messages, messages);
        QVERIFY(view.Log.isEmpty());
        QVERIFY(view.Errors.isEmpty());
        QCOMPARE(QFileInfo::exists(ConfigPath()), config);
        QCOMPARE(QFileInfo::exists(AutoexecPath()), autoexec);
        if (config) {
            VerifyDrawnFile(ConfigPath(), "name player#\r\n", 1);
        }
        if (autoexec) {
            QCOMPARE(ReadFile(AutoexecPath()), QByteArray("bind a b\r\naaa\r\n"));
        }
    }

    void readOnlyFileThrows_data() {
        QTest::addColumn<bool>("config");
        QTest::newRow("vrxconfig.cfg") << true;
        QTest::newRow("autoexec.cfg") << false;
    }

    // A needed rewrite of a read-only file is an error for the start-up sequence to report.
    void readOnlyFileThrows() {
        QFETCH(bool, config);
        const QString path = config ? ConfigPath() : AutoexecPath();
        const QByteArray before = config ? "name player\n" : "bind a b\n";
        WriteFile(path, before);
        QVERIFY(
            QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
        vrx::test::FakeView view;
        vrx::ConfigFixups fixups(AppDir(), view);
        try {
            Show(view, config ? fixups.CheckName() : fixups.CheckAaa());
            QFAIL("no error raised");
        } catch (const vrx::LauncherError &error) {
            QVERIFY2(error.Message.startsWith(QStringLiteral("Cannot create file \"") + path +
                                              QStringLiteral("\". ")),
                     qPrintable(error.Message));
        }
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        QCOMPARE(ReadFile(path), before);
    }

    void unreadableFileThrows() {
        WriteFile(AutoexecPath(), "aaa\n");
        vrx::test::FakeView view;
        {
            const UnreadableFile unreadable(AutoexecPath());
            QVERIFY(unreadable.Made);
            if (QFile probe(AutoexecPath()); probe.open(QIODevice::ReadOnly)) {
                QSKIP("running with rights that read any file");
            }
            try {
                Show(view, vrx::ConfigFixups(AppDir(), view).CheckAaa());
                QFAIL("no error raised");
            } catch (const vrx::LauncherError &error) {
                QVERIFY2(error.Message.startsWith(QStringLiteral("Cannot open file \"") +
                                                  AutoexecPath() + QStringLiteral("\". ")),
                         qPrintable(error.Message));
            }
        }
        QVERIFY(view.Messages.isEmpty());
        QCOMPARE(ReadFile(AutoexecPath()), QByteArray("aaa\n"));
    }
};

QTEST_GUILESS_MAIN(TestConfigFixups)
#include "test_configfixups.moc"
