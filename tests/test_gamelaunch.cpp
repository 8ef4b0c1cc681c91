#include "app/CommandLine.h"
#include "app/Launcher.h"
#include "core/LauncherState.h"
#include "core/Lifecycle.h"
#include "net/HttpClient.h"
#include "support/FakeView.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace vrx;
using vrx::test::FakeView;
using vrx::test::ReadFile;
using vrx::test::WriteFile;

namespace {

// What a stand-in game saw when it was started.
struct Run {
    QString Program;
    // Physical path with links resolved, as "pwd -P" prints it.
    QString WorkingFolder;
    QStringList Arguments;
};

// Writes a stand-in game that records its own path, its working folder and its arguments, one
// per line, and publishes the record with a rename so a reader never sees half of it: a script,
// or on Windows a copy of the built stand-in program told where to write by a file beside it.
void WriteStandInGame(const QString &path, const QString &record) {
#ifdef Q_OS_WIN
    WriteFile(path + ".record", record.toUtf8());
    // QFile::copy does not overwrite, so an earlier file has to go first.
    QFile::remove(path);
    QFile::copy(qEnvironmentVariable("VRX_STANDIN_GAME_EXE"), path);
#else
    // Single quotes keep blanks in the path together for the shell; the path itself must not
    // contain a single quote.
    const QByteArray quoted = "'" + record.toUtf8() + "'";
    WriteFile(path, "#!/bin/sh\n"
                    "{\n"
                    "  printf 'exe=%s\\n' \"$0\"\n"
                    "  printf 'cwd=%s\\n' \"$(pwd -P)\"\n"
                    "  for a in \"$@\"; do printf 'arg=%s\\n' \"$a\"; done\n"
                    "} > " +
                        quoted + ".part && mv " + quoted + ".part " + quoted + "\n");
    // The script can be started only with execute permission.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
#endif
}

// A file the system refuses to run: without execute permission, or on Windows not a program.
void MakeUnrunnable(const QString &path) {
#ifdef Q_OS_WIN
    QFile::remove(path);
    WriteFile(path, "not a program\r\n");
#else
    // With no execute bit left, the system refuses to run the file even for root.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
#endif
}

// The mod switch's folder, as the system spells a path inside the game folder.
QString Mods(const QString &folder) {
#ifdef Q_OS_WIN
    return "Mods\\" + folder;
#else
    return "Mods/" + folder;
#endif
}

// Takes the record apart by its four-character prefixes and keeps the arguments in order. An empty
// argument survives, because its line still holds "arg=". Call it only once the record exists; the
// rename makes it complete by then.
Run ReadRun(const QString &record) {
    Run run;
    const QString text = QString::fromUtf8(ReadFile(record));
    for (const QString &line : text.split(u'\n', Qt::SkipEmptyParts)) {
        if (line.startsWith("exe=")) {
            run.Program = line.mid(4);
        } else if (line.startsWith("cwd=")) {
            run.WorkingFolder = line.mid(4);
        } else if (line.startsWith("arg=")) {
            run.Arguments << line.mid(4);
        }
    }
    return run;
}

// The app layer's start of the game, on a state the test sets up.
struct GameRig {
    LauncherState State;
    FakeView View;
    int Quits = 0;
    // The callback counts requests to quit instead of ending the test. It holds a pointer to this
    // rig, so the rig must stay where it was made.
    Lifecycle Life{[this] { ++Quits; }};
    std::unique_ptr<HttpClient> Client = CreateHttpClient();

    void Press() {
        // A new Launcher for each press, so what carries over to a second press is what the rig
        // itself holds.
        Launcher logic(State, View, Life, *Client, State.AppDir, {}, {});
        logic.StartGame();
    }
};

} // namespace

class TestGameLaunch : public QObject {
    Q_OBJECT

private slots:
    void StartsGame_data();
    void StartsGame();
    void FailedStart_data();
    void FailedStart();
};

// The launcher's arguments, mod folder and mod program go in; gameExe and gameArgs are what the
// game must report.
void TestGameLaunch::StartsGame_data() {
    QTest::addColumn<QString>("appFolder"); // below the temporary folder
    QTest::addColumn<QStringList>("launcherArgs");
    QTest::addColumn<QString>("modFolder");
    QTest::addColumn<QString>("modExe");
    QTest::addColumn<QString>("gameExe");
    QTest::addColumn<QStringList>("gameArgs");

    QTest::newRow("base game, nothing chosen") << "game" << QStringList() << ""
                                               << ""
                                               << "VRX.exe" << QStringList();
    QTest::newRow("base game chosen") << "game" << QStringList() << "VRX"
                                      << ""
                                      << "VRX.exe" << QStringList();
    QTest::newRow("mod") << "game" << QStringList() << "Zelkora"
                         << ""
                         << "VRX.exe" << QStringList{"+game", Mods("Zelkora")};
    QTest::newRow("mod with modexe") << "game" << QStringList() << "Zelkora"
                                     << "Zelkora.exe"
                                     << "Zelkora.exe" << QStringList{"+game", Mods("Zelkora")};
    // A "+game" from the player wins over the chosen mod: no second switch is added and the mod's
    // own program is not used either.
    QTest::newRow("+game given") << "game" << QStringList{"+game", Mods("Other"), "-x"} << "Zelkora"
                                 << "Zelkora.exe"
                                 << "VRX.exe" << QStringList{"+game", Mods("Other"), "-x"};
    QTest::newRow("folder VRX exactly") << "game" << QStringList() << "VRX"
                                        << "Zelkora.exe"
                                        << "VRX.exe" << QStringList();
    // Only the exact spelling "VRX" means the base game; in other letters it is a mod folder like
    // the rest.
    QTest::newRow("folder vrx is a mod") << "game" << QStringList() << "vrx"
                                         << ""
                                         << "VRX.exe" << QStringList{"+game", Mods("vrx")};
    QTest::newRow("blanks in the game folder")
        << "My Games/VRX Game" << QStringList() << "Zelkora"
        << "Zelkora.exe"
        << "Zelkora.exe" << QStringList{"+game", Mods("Zelkora")};
    // The link loses its scheme and closing slash, and the mod switch comes after the player's
    // arguments.
    QTest::newRow("connect link") << "game" << QStringList{"+connect", "vrx://10.0.0.5:700/"}
                                  << "Zelkora"
                                  << ""
                                  << "VRX.exe"
                                  << QStringList{"+connect", "10.0.0.5:700", "+game",
                                                 Mods("Zelkora")};
    // One argument holding blanks reaches the game as three, and the double blank does not produce
    // an empty one.
    QTest::newRow("quoted argument with blanks")
        << "game" << QStringList{"+name John  Doe"} << ""
        << ""
        << "VRX.exe" << QStringList{"+name", "John", "Doe"};
}

void TestGameLaunch::StartsGame() {
    QFETCH(QString, appFolder);
    QFETCH(QStringList, launcherArgs);
    QFETCH(QString, modFolder);
    QFETCH(QString, modExe);
    QFETCH(QString, gameExe);
    QFETCH(QStringList, gameArgs);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString appDir = dir.path() + u'/' + appFolder + u'/';
    const QString record = dir.path() + "/run.txt";
    // Both programs write the same record, so the path in it tells which of them was started.
    WriteStandInGame(appDir + "VRX.exe", record);
    WriteStandInGame(appDir + "Zelkora.exe", record);

    GameRig launcher;
    launcher.State.AppDir = appDir;
    launcher.State.GameExe = "VRX.exe";
    const CommandLine commandLine = ParseCommandLine(launcherArgs);
    launcher.State.GameArgs = commandLine.GameArgs;
    launcher.State.GameSwitchGiven = commandLine.GameSwitchGiven;
    launcher.State.CurrentMod.Folder = modFolder;
    launcher.State.CurrentMod.ModExe = modExe;
    const QString argsBefore = launcher.State.GameArgs;

    launcher.Press();

    // The game is a separate process that may still be starting when Press() returns.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(record), 30000);
    const Run run = ReadRun(record);
    QCOMPARE(run.Program, QFileInfo(appDir + gameExe).absoluteFilePath());
    // Compared in canonical form because the temporary folder may itself be reached through a
    // link.
    QCOMPARE(run.WorkingFolder, QFileInfo(appDir).canonicalFilePath());
    QCOMPARE(run.Arguments, gameArgs);

    // The state shows what the game was given.
    QCOMPARE(launcher.State.GameExe, gameExe);
    // Split without empty parts, since the state's text may begin with a blank, as in FailedStart.
    QCOMPARE(launcher.State.GameArgs.split(u' ', Qt::SkipEmptyParts), gameArgs);
    // The mod switch is appended; what the player gave stays in front unchanged.
    QVERIFY(launcher.State.GameArgs.startsWith(argsBefore));
    QVERIFY(launcher.View.Log.isEmpty());
    QVERIFY(launcher.Life.IsEndRequested());
    QCOMPARE(launcher.Quits, 1);
}

void TestGameLaunch::FailedStart_data() {
    QTest::addColumn<bool>("present"); // the file is there but may not be run

    QTest::newRow("missing executable") << false;
    QTest::newRow("not executable") << true;
}

// A failed start must give one line with a reason, keep the launcher open and leave the state fit
// for another try, which then succeeds on the same rig.
void TestGameLaunch::FailedStart() {
    QFETCH(bool, present);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString appDir = dir.path() + u'/';
    const QString record = dir.path() + "/run.txt";
    if (present) {
        WriteStandInGame(appDir + "VRX.exe", record);
        MakeUnrunnable(appDir + "VRX.exe");
    }

    GameRig launcher;
    launcher.State.AppDir = appDir;
    launcher.State.GameExe = "VRX.exe";
    launcher.State.GameArgs = " +connect 10.0.0.5:700";
    launcher.State.CurrentMod.Folder = "Zelkora";

    launcher.Press();

    QCOMPARE(launcher.View.Log.size(), 1);
    const QString line = launcher.View.Log.first();
    QVERIFY2(line.startsWith("Error: Game start failed. (") && line.endsWith(u')'),
             qPrintable(line));
    // Longer than the line with empty brackets, so some reason is given whatever the system's
    // wording.
    QVERIFY(line.size() > QString("Error: Game start failed. ()").size());
    QVERIFY(launcher.View.ButtonEnabled);
    QVERIFY(!launcher.Life.IsEndRequested());
    QCOMPARE(launcher.Quits, 0);
    // The failed press must not leave its "+game" behind, or the next press would find a switch
    // already there.
    QCOMPARE(launcher.State.GameArgs, QString(" +connect 10.0.0.5:700"));

    // Once the game can be started, a second press adds the mod switch only once.
    WriteStandInGame(appDir + "VRX.exe", record);
    launcher.Press();
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(record), 30000);
    QCOMPARE(ReadRun(record).Arguments,
             (QStringList{"+connect", "10.0.0.5:700", "+game", Mods("Zelkora")}));
    QCOMPARE(launcher.State.GameArgs, QString(" +connect 10.0.0.5:700 +game " + Mods("Zelkora")));
    // One in total: the failed press asked for none.
    QCOMPARE(launcher.Quits, 1);
}

QTEST_GUILESS_MAIN(TestGameLaunch)
#include "test_gamelaunch.moc"
