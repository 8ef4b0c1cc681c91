#include "core/GameArgs.h"
#include "core/LauncherState.h"
#include "core/Lifecycle.h"
#include "platform/UpdateBatch.h"
#include "support/FakeView.h"
#include "support/TestFiles.h"
#include "update/SelfUpdate.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

using vrx::test::FakeView;
using vrx::test::ReadFile;
using vrx::test::WriteFile;

namespace {

const QByteArray OldLauncher = "#!/bin/sh\necho old launcher\n";

// The new launcher notes its arguments, one a line, and its working folder; it writes a
// temporary file and renames it so the test never reads half of it.
const QByteArray NewLauncher = "#!/bin/sh\n"
                               "out=\"$(dirname \"$0\")/ran.txt\"\n"
                               "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$out.tmp\"\n"
                               "pwd >> \"$out.tmp\"\n"
                               "mv \"$out.tmp\" \"$out\"\n";

// A launcher folder with the running launcher in it, and the hand-off to test there.
struct HandOffFolder {
    HandOffFolder() : Handoff(State, View) {
        State.AppDir = AppDir;
        WriteFile(Path(QStringLiteral("Launcher.exe")), OldLauncher);
    }

    QString Path(const QString &name) const { return AppDir + name; }

    QTemporaryDir Dir;
    const QString AppDir = Dir.path() + u'/';
    vrx::LauncherState State;
    FakeView View;
    vrx::SelfUpdate Handoff;
};

QStringList Lines(const QByteArray &text) {
    return QString::fromUtf8(text).split(QStringLiteral("\r\n"));
}

} // namespace

class TestSelfUpdate : public QObject {
    Q_OBJECT

private slots:
    void batchTextInFull() {
        const QByteArray expected =
            "@echo off\r\n"
            "chcp 65001 >nul\r\n"
            "set /a vrxtries=0\r\n"
            ":vrxwait\r\n"
            "move /y \"C:\\Games\\VRX\\Launcher.exe_\" \"C:\\Games\\VRX\\Launcher.exe\" >nul "
            "2>&1\r\n"
            "if not exist \"C:\\Games\\VRX\\Launcher.exe_\" goto vrxstart\r\n"
            "set /a vrxtries+=1\r\n"
            "if %vrxtries% geq 30 goto vrxstart\r\n"
            "ping -n 2 127.0.0.1 >nul\r\n"
            "goto vrxwait\r\n"
            ":vrxstart\r\n"
            "start \"\" \"C:\\Games\\VRX\\Launcher.exe\" \"+connect\" \"10.0.0.5:700\" +selfupd\r\n"
            "(goto) 2>nul & del \"%~f0\"\r\n";
        QCOMPARE(vrx::UpdateBatchText(QStringLiteral("C:\\Games\\VRX\\"),
                                      vrx::GameArgWords(QStringLiteral(" +connect 10.0.0.5:700"))),
                 expected);
    }

    void batchLines_data() {
        QTest::addColumn<QString>("appDir");
        QTest::addColumn<QString>("gameArgs");
        QTest::addColumn<QString>("moveLine");
        QTest::addColumn<QString>("startLine");

        QTest::newRow("no arguments")
            << "C:\\VRX\\"
            << ""
            << "move /y \"C:\\VRX\\Launcher.exe_\" \"C:\\VRX\\Launcher.exe\" >nul 2>&1"
            << "start \"\" \"C:\\VRX\\Launcher.exe\" +selfupd";
        QTest::newRow("blanks in the folder")
            << "C:\\Program Files\\VRX Game\\"
            << " +game Mods\\mymod"
            << "move /y \"C:\\Program Files\\VRX Game\\Launcher.exe_\" \"C:\\Program Files\\VRX "
               "Game\\Launcher.exe\" >nul 2>&1"
            << "start \"\" \"C:\\Program Files\\VRX Game\\Launcher.exe\" \"+game\" \"Mods\\mymod\" "
               "+selfupd";
        QTest::newRow("percent signs")
            << "C:\\100% VRX\\"
            << " +name 50%off %PATH%"
            << "move /y \"C:\\100%% VRX\\Launcher.exe_\" \"C:\\100%% VRX\\Launcher.exe\" >nul 2>&1"
            << "start \"\" \"C:\\100%% VRX\\Launcher.exe\" \"+name\" \"50%%off\" \"%%PATH%%\" "
               "+selfupd";
        QTest::newRow("ampersand and caret")
            << "C:\\R&D ^VRX\\"
            << " +connect a&b ^x |y <z> (p)"
            << "move /y \"C:\\R&D ^VRX\\Launcher.exe_\" \"C:\\R&D ^VRX\\Launcher.exe\" >nul 2>&1"
            << "start \"\" \"C:\\R&D ^VRX\\Launcher.exe\" \"+connect\" \"a&b\" \"^x\" \"|y\" "
               "\"<z>\" \"(p)\" +selfupd";
        QTest::newRow("several blanks")
            << "D:\\V\\"
            << "   +game    Mods\\a   -x  "
            << "move /y \"D:\\V\\Launcher.exe_\" \"D:\\V\\Launcher.exe\" >nul 2>&1"
            << "start \"\" \"D:\\V\\Launcher.exe\" \"+game\" "
               "\"Mods\\a\" \"-x\" +selfupd";
        QTest::newRow("only blanks")
            << "D:\\V\\"
            << "    "
            << "move /y \"D:\\V\\Launcher.exe_\" \"D:\\V\\Launcher.exe\" >nul 2>&1"
            << "start \"\" \"D:\\V\\Launcher.exe\" +selfupd";
        // The program's argument parser reads \" as a quote: backslashes that end a word
        // are doubled so the closing quote stays one.
        QTest::newRow("word ending with a backslash")
            << "D:\\V\\"
            << " +game Mods\\mymod\\ x\\\\"
            << "move /y \"D:\\V\\Launcher.exe_\" \"D:\\V\\Launcher.exe\" >nul 2>&1"
            << "start \"\" \"D:\\V\\Launcher.exe\" \"+game\" \"Mods\\mymod\\\\\" \"x\\\\\\\\\" "
               "+selfupd";
        // cmd sees the stretch between the inner quotes as unquoted: carets keep & plain.
        QTest::newRow("word with double quotes")
            << "D:\\V\\"
            << " say\"hi&bye\" a\\\"b"
            << "move /y \"D:\\V\\Launcher.exe_\" \"D:\\V\\Launcher.exe\" >nul 2>&1"
            << "start \"\" \"D:\\V\\Launcher.exe\" \"say\\\"hi^&bye\\\"\" \"a\\\\\\\"b\" +selfupd";
        // Written as UTF-8 after "chcp 65001", so no code page decides what the names become.
        QTest::newRow("Cyrillic names")
            << QString::fromUtf8("C:\\Игры\\VRX\\") << QString::fromUtf8(" +game Mods\\Зелкора")
            << QString::fromUtf8("move /y \"C:\\Игры\\VRX\\Launcher.exe_\" "
                                 "\"C:\\Игры\\VRX\\Launcher.exe\" >nul 2>&1")
            << QString::fromUtf8("start \"\" \"C:\\Игры\\VRX\\Launcher.exe\" \"+game\" "
                                 "\"Mods\\Зелкора\" +selfupd");
        QTest::newRow("line breaks dropped")
            << "D:\\V\\"
            << " x\r\ny"
            << "move /y \"D:\\V\\Launcher.exe_\" \"D:\\V\\Launcher.exe\" >nul 2>&1"
            << "start \"\" \"D:\\V\\Launcher.exe\" \"xy\" +selfupd";
    }

    void batchLines() {
        QFETCH(QString, appDir);
        QFETCH(QString, gameArgs);
        QFETCH(QString, moveLine);
        QFETCH(QString, startLine);
        const QByteArray text = vrx::UpdateBatchText(appDir, vrx::GameArgWords(gameArgs));
        QVERIFY(text.endsWith("\r\n"));
        QVERIFY(!text.contains("\r\n\r\n"));
        QCOMPARE(text.count('\n'), text.count("\r\n"));
        QCOMPARE(text.count('\r'), text.count("\r\n"));
        QStringList lines = Lines(text);
        QCOMPARE(lines.takeLast(), QString()); // after the last CR LF
        QCOMPARE(lines.size(), 13);
        QCOMPARE(lines.first(), QStringLiteral("@echo off"));
        QCOMPARE(lines.at(4), moveLine);
        // The quoted staged name, as the move line has it.
        const QString staged = moveLine.mid(8, moveLine.indexOf(QStringLiteral("_\" ")) + 2 - 8);
        QCOMPARE(lines.at(5),
                 QStringLiteral("if not exist ") + staged + QStringLiteral(" goto vrxstart"));
        QCOMPARE(lines.at(11), startLine);
        QCOMPARE(lines.at(12), QStringLiteral("(goto) 2>nul & del \"%~f0\""));
    }

    void restartArguments_data() {
        QTest::addColumn<QString>("gameArgs");
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("empty") << "" << QStringList{"+selfupd"};
        QTest::newRow("connect") << " +connect 10.0.0.5:700"
                                 << QStringList{"+connect", "10.0.0.5:700", "+selfupd"};
        QTest::newRow("several blanks and a trailing one")
            << "  +game   Mods\\a  +connect "
            << QStringList{"+game", "Mods\\a", "+connect", "+selfupd"};
        QTest::newRow("special characters stay")
            << " 50%off a&b \"q\"" << QStringList{"50%off", "a&b", "\"q\"", "+selfupd"};
    }

    void restartArguments() {
        QFETCH(QString, gameArgs);
        QFETCH(QStringList, arguments);
        QCOMPARE(vrx::RestartArguments(gameArgs), arguments);
    }

    void handOffReplacesAndRestarts() {
#ifdef Q_OS_WIN
        QSKIP("on Windows the new launcher takes its name in update.bat, after this process has "
              "ended: the end-to-end run under Wine goes through that hand-off");
#endif
        HandOffFolder folder;
        const QString appDir = folder.AppDir;
        QVERIFY(
            QFile::setPermissions(folder.Path(QStringLiteral("Launcher.exe")),
                                  QFile::permissions(folder.Path(QStringLiteral("Launcher.exe"))) |
                                      QFileDevice::ExeOwner));
        WriteFile(appDir + QStringLiteral("Launcher.exe_"), NewLauncher); // not executable yet
        WriteFile(appDir + QStringLiteral("Launcher.exe~"), "stale backup");
        folder.State.GameArgs = QStringLiteral(" +connect 10.0.0.5:700  +name a&b%c");

        QVERIFY(folder.Handoff.HandOff());
        QCOMPARE(folder.View.Log, QStringList({"Lancher update begin"}));
        QCOMPARE(ReadFile(appDir + QStringLiteral("Launcher.exe")), NewLauncher);
        QVERIFY(QFileInfo(appDir + QStringLiteral("Launcher.exe")).isExecutable());
        QVERIFY(!QFileInfo::exists(appDir + QStringLiteral("Launcher.exe_")));
        QVERIFY(!QFileInfo::exists(appDir + QStringLiteral("Launcher.exe~")));

        const QString ran = appDir + QStringLiteral("ran.txt");
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(ran), 60000);
        QStringList lines = QString::fromLocal8Bit(ReadFile(ran)).split(u'\n');
        QCOMPARE(lines.takeLast(), QString());
        QCOMPARE(lines.takeLast(), QDir(appDir).canonicalPath()); // the working folder
        QCOMPARE(lines, QStringList({"+connect", "10.0.0.5:700", "+name", "a&b%c", "+selfupd"}));
    }

    void handOffWithoutNewLauncher() {
        HandOffFolder folder;
        const QString appDir = folder.AppDir;

        QVERIFY(!folder.Handoff.HandOff());
        const QStringList &log = folder.View.Log;
        QCOMPARE(log.size(), 2);
        QCOMPARE(log.at(0), QStringLiteral("Lancher update begin"));
        QVERIFY2(log.at(1).startsWith(QLatin1String("Error: ")), qPrintable(log.at(1)));
        QCOMPARE(ReadFile(appDir + QStringLiteral("Launcher.exe")), OldLauncher);
        QCOMPARE(QDir(appDir).entryList(QDir::Files), QStringList({"Launcher.exe"}));
    }

    void handOffWhoseStartFailsKeepsTheOldLauncher() {
#ifdef Q_OS_WIN
        QSKIP("on Windows the new launcher takes its name in update.bat, after this process has "
              "ended: the end-to-end run under Wine goes through that hand-off");
#endif
        HandOffFolder folder;
        const QString appDir = folder.AppDir;
        // Neither a script nor a program: the system refuses to run it.
        WriteFile(appDir + QStringLiteral("Launcher.exe_"), "not a program at all\n");

        QVERIFY(!folder.Handoff.HandOff());
        const QStringList &log = folder.View.Log;
        QCOMPARE(log.size(), 2);
        QVERIFY2(log.at(1).startsWith(QLatin1String("Error: ")), qPrintable(log.at(1)));
        QCOMPARE(ReadFile(appDir + QStringLiteral("Launcher.exe")), OldLauncher);
        QVERIFY(!QFileInfo::exists(appDir + QStringLiteral("Launcher.exe~")));
    }
};

QTEST_GUILESS_MAIN(TestSelfUpdate)
#include "test_selfupdate.moc"
