// The start-up sequence up to the update server: installation checks, stale files,
// the welcome lines, the fix-ups and what happens when no update host answers.
#include "app/Launcher.h"
#include "core/LauncherState.h"
#include "core/Lifecycle.h"
#include "settings/IniFile.h"
#include "support/DeadPort.h"
#include "support/FakeView.h"
#include "support/Installation.h"
#include "support/StartupRun.h"
#include "support/TestFiles.h"
#include "update/HandoffRecord.h"

#include <QCryptographicHash>

#include <QDir>
#include <QFile>
#include <QtTest>

using namespace vrx;
using namespace vrx::test;

namespace {

// Nothing listens on that port of the loopback address, so both hosts are refused at once.
const QString DeadHosts =
    QStringLiteral("[LAUNCHER]\r\nPrimaryHost=%1\r\nFallbackHost=%1\r\n").arg(NoAnswer().Host());

} // namespace

class TestStartup : public QObject {
    Q_OBJECT

private slots:
    void completeInstallationWithoutServer();
    void selfUpdatedRestartSaysSo();
    void startTakesUpTheLastHandOff_data();
    void startTakesUpTheLastHandOff();
    void gameExecutableCandidates_data();
    void gameExecutableCandidates();
    void missingBaseFolder();
};

void TestStartup::completeInstallationWithoutServer() {
    Installation install;
    install.AddStandInGame();
    install.AddBaseFolder();
    install.WriteSettings(DeadHosts);
    WriteFile(install.Path(QStringLiteral("vrxupdate.xml")), "stale");
    WriteFile(install.Path(QStringLiteral("update.bat")), "stale");
    StartupRun run(install);
    run.Start();

    QCOMPARE(run.View.Caption, QStringLiteral("VRX Launcher "));
    QVERIFY(run.View.Shown);
    const QString refused = NoAnswer().Host() + QStringLiteral(": connection refused");
    QCOMPARE(run.View.Log,
             (QStringList{"Welcome to VRX 0.77.", "Checking for updates...",
                          "Error: Update server not available.", "Primary update host " + refused,
                          "Fallback update host " + refused}));
    QVERIFY(run.View.Messages.isEmpty());
    QVERIFY(run.View.ButtonEnabled);
    QVERIFY(!run.View.TimerArmed);
    QVERIFY(!run.State.AutoStartReady);
    QVERIFY(!run.EndRequested);
    QCOMPARE(run.State.AppDir, install.AppDir());
    QCOMPARE(run.State.UpdatePath, QStringLiteral("/files/update/"));
    QCOMPARE(run.State.GameExe, QStringLiteral("VRX.exe"));
    QCOMPARE(run.State.LocalVersion, 33);
    QCOMPARE(run.View.CheckedModItem, 0);
    QVERIFY(!QFile::exists(install.Path(QStringLiteral("vrxupdate.xml"))));
    QVERIFY(!QFile::exists(install.Path(QStringLiteral("update.bat"))));
    // Both fix-ups ran.
    const QByteArray config = ReadFile(install.Path(QStringLiteral("basevrx/vrxconfig.cfg")));
    QVERIFY2(QRegularExpression(QStringLiteral("\r\nname player[1-9][0-9]*\r\n$"))
                 .match(QString::fromLatin1(config))
                 .hasMatch(),
             config.constData());
    QCOMPARE(ReadFile(install.Path(QStringLiteral("basevrx/autoexec.cfg"))),
             QByteArray("exec vrxconfig.cfg\r\naaa\r\n"));
}

void TestStartup::selfUpdatedRestartSaysSo() {
    Installation install;
    install.AddStandInGame();
    install.AddBaseFolder();
    install.WriteSettings(DeadHosts);
    WriteFile(install.Path(QStringLiteral("update.bat")), "left by the hand-off");
    StartupRun run(install, {QStringLiteral("+connect"), QStringLiteral("10.0.0.5:700"),
                             QStringLiteral("+selfupd")});
    run.Start();
    QCOMPARE(run.View.Caption, QStringLiteral("VRX Launcher  +connect 10.0.0.5:700"));
    QCOMPARE(run.View.Log.mid(0, 3),
             (QStringList{"Welcome to VRX 0.77.", "Launcher sucessful updated!",
                          "Checking for updates..."}));
    QVERIFY(!QFile::exists(install.Path(QStringLiteral("update.bat"))));
}

// What a hand-off left beside the launcher decides the lines after the welcome, the arguments
// and what stays: only the launcher that runs in the old one's place says it was updated, a swap
// that was not made is reported once and the start goes on, the game still startable.
void TestStartup::startTakesUpTheLastHandOff_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("swapped");      // the new build lies in the launcher's place
    QTest::addColumn<QByteArray>("staged"); // null: none left
    QTest::addColumn<QStringList>("lines"); // between the welcome and "Checking for updates..."
    QTest::addColumn<QString>("caption");
    QTest::addColumn<int>("recorded");
    QTest::addColumn<QStringList>("left");

    const QByteArray built = "the new launcher";
    const QString fromRecord = QStringLiteral("VRX Launcher  +connect 10.0.0.5:700");
    QTest::newRow("restarted in place") << QStringList{"+selfupd"} << true << QByteArray()
                                        << QStringList{"Launcher sucessful updated!"} << fromRecord
                                        << 34 << QStringList{"Launcher.exe", "VRX.exe"};
    QTest::newRow("restarted, but the swap was not made")
        << QStringList{"+selfupd"} << false << built
        << QStringList{"Error: Launcher update not completed: Launcher.exe is still in use, most "
                       "likely by another launcher from this folder. The new launcher takes its "
                       "place at the next start."}
        << fromRecord << 33
        << QStringList{"Launcher.exe", "Launcher.exe_", "Launcher.handoff", "VRX.exe"};
    QTest::newRow("started by the player, the staged launcher changed")
        << QStringList{"+connect", "10.9.9.9:9"} << false << QByteArray("tampered")
        << QStringList{"Error: Launcher update not completed: the new launcher no longer passes "
                       "its check (it changed since it was checked) and was removed."}
        << QStringLiteral("VRX Launcher  +connect 10.9.9.9:9") << 33
        << QStringList{"Launcher.exe", "VRX.exe"};
}

void TestStartup::startTakesUpTheLastHandOff() {
    QFETCH(QStringList, arguments);
    QFETCH(bool, swapped);
    QFETCH(QByteArray, staged);
    QFETCH(QStringList, lines);
    QFETCH(QString, caption);
    QFETCH(int, recorded);
    QFETCH(QStringList, left);
    const QByteArray built = "the new launcher";
    Installation install;
    install.AddStandInGame();
    install.AddBaseFolder();
    install.WriteSettings(DeadHosts);
    WriteFile(install.Path(QStringLiteral("Launcher.exe")), swapped ? built : "the old launcher");
    if (!staged.isNull()) {
        WriteFile(install.Path(QStringLiteral("Launcher.exe_")), staged);
    }
    const HandoffRecord record{34,
                               QCryptographicHash::hash(built, QCryptographicHash::Sha256),
                               {},
                               {"+connect", "10.0.0.5:700"}};
    QVERIFY(record.Write(Folder::Open(install.AppDir())));
    StartupRun run(install, arguments);
    QVERIFY(!run.Start());

    // Then the hosts that did not answer, one a line.
    const QStringList expected =
        QStringList{"Welcome to VRX 0.77."} + lines +
        QStringList{"Checking for updates...", "Error: Update server not available."};
    QCOMPARE(run.View.Log.mid(0, expected.size()), expected);
    QCOMPARE(run.View.Log.size(), expected.size() + 2);
    QCOMPARE(run.View.Caption, caption);
    QVERIFY(run.View.ButtonEnabled);
    QCOMPARE(IniFile(install.Path(QStringLiteral("basevrx/vrxsetup.ini")))
                 .ReadInteger(QStringLiteral("LAUNCHER"), QStringLiteral("Update"), 33),
             recorded);
    QCOMPARE(QDir(install.AppDir()).entryList(QDir::Files), left);
}

void TestStartup::gameExecutableCandidates_data() {
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QStringList>("folders");
    QTest::addColumn<QString>("chosen");
    QTest::newRow("VRX.exe first")
        << QStringList{"VRX.exe", "Game.dat", "ENGINE.dat"} << QStringList{} << "VRX.exe";
    QTest::newRow("Game.dat before ENGINE.dat")
        << QStringList{"Game.dat", "ENGINE.dat"} << QStringList{} << "Game.dat";
    QTest::newRow("ENGINE.dat alone") << QStringList{"ENGINE.dat"} << QStringList{} << "ENGINE.dat";
    QTest::newRow("a folder named VRX.exe does not count")
        << QStringList{"ENGINE.dat"} << QStringList{"VRX.exe"} << "ENGINE.dat";
#ifndef Q_OS_WIN // where names ignore letter case, vrx.exe is VRX.exe
    QTest::newRow("letter case counts") << QStringList{"vrx.exe"} << QStringList{} << "";
#endif
    QTest::newRow("none") << QStringList{} << QStringList{"VRX.exe"} << "";
}

void TestStartup::gameExecutableCandidates() {
    QFETCH(QStringList, files);
    QFETCH(QStringList, folders);
    QFETCH(QString, chosen);
    Installation install;
    install.AddBaseFolder();
    install.WriteSettings(DeadHosts);
    for (const QString &file : files) {
        install.AddStandInGame(file);
    }
    for (const QString &folder : folders) {
        QVERIFY(QDir().mkpath(install.Path(folder)));
    }
    WriteFile(install.Path(QStringLiteral("vrxupdate.xml")), "stale");
    StartupRun run(install);
    run.Start();
    if (chosen.isEmpty()) {
        QCOMPARE(run.View.Messages, QStringList{QStringLiteral("Error: Game file not found!")});
        QVERIFY(run.View.Shown);
        QVERIFY(run.View.Log.isEmpty());
        QVERIFY(run.EndRequested);
        QCOMPARE(run.Quits, 0); // carried out by the entry point once start-up returned
        QVERIFY(!QFile::exists(install.Path(QStringLiteral("vrxupdate.xml"))));
        // Nothing is written to the settings file, and the fix-ups never ran.
        QCOMPARE(ReadFile(install.Path(QStringLiteral("basevrx/vrxsetup.ini"))),
                 DeadHosts.toUtf8());
        QCOMPARE(ReadFile(install.Path(QStringLiteral("basevrx/autoexec.cfg"))),
                 QByteArray("exec vrxconfig.cfg\r\n"));
    } else {
        QCOMPARE(run.State.GameExe, chosen);
        QVERIFY(run.View.Messages.isEmpty());
        QVERIFY(!run.EndRequested);
    }
}

void TestStartup::missingBaseFolder() {
    Installation install;
    install.AddStandInGame();
    StartupRun run(install);
    run.Start();
    QCOMPARE(run.View.Messages, QStringList{QStringLiteral("Error: BASEVRX not found!")});
    QVERIFY(run.View.Log.isEmpty());
    QVERIFY(run.EndRequested);
    QVERIFY(!QFile::exists(install.Path(QStringLiteral("basevrx"))));
}

QTEST_GUILESS_MAIN(TestStartup)
#include "test_startup.moc"
