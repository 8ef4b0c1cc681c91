// The built launcher replaces itself for real: it downloads a signed copy of itself,
// hands off, and the new executable comes back with the same arguments and "+selfupd".
#include "settings/IniFile.h"
#include "support/DeadPort.h"
#include "support/Installation.h"
#include "support/LauncherProcess.h"
#include "support/Signing.h"
#include "support/TestFiles.h"
#include "support/TestHttpServer.h"
#include "trust/Signature.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace vrx;
using namespace vrx::test;

namespace {

int ManifestRequests(const TestHttpServer &server) {
    return server.RequestCount("/files/update/vrxupdate.xml");
}

// Launchers running from the file with nothing but the restart switch: started by a hand-off.
QList<qint64> RestartedLaunchers(const QString &launcher) {
    QList<qint64> found;
    for (const qint64 pid : LaunchersIn(launcher)) {
        if (CommandLineOf(pid).mid(1) == QStringList{"+selfupd"}) {
            found << pid;
        }
    }
    return found;
}

} // namespace

class TestSelfUpdateRoundTrip : public QObject {
    Q_OBJECT

private slots:
    void launcherReplacesItselfAndComesBack_data();
    void launcherReplacesItselfAndComesBack();
    void swapHeldUpByAnotherLauncherIsMadeAtTheNextStart();
};

void TestSelfUpdateRoundTrip::launcherReplacesItselfAndComesBack_data() {
    // The launcher that runs: "this" build's, one as the "default" build makes it (signatures
    // required; this build's own unless it was configured for servers that do not sign), or one
    // "unsigned", built for servers that do not sign.
    QTest::addColumn<QString>("build");
    QTest::addColumn<QString>("signing");    // of the published build and the manifest
    QTest::addColumn<QByteArray>("refusal"); // the line that ends a refused update; empty: none
    QTest::addColumn<QString>("folder");     // the game folder's parent; empty: the usual one
    QTest::newRow("signed build is installed") << "this"
                                               << "publisher" << QByteArray() << QString();
    // Every character that cmd or a code page could take for something else.
    QTest::newRow("signed build, in a folder named in Cyrillic with & % ^ ( ) !")
        << "this"
        << "publisher" << QByteArray() << QString::fromUtf8("игра 2 & (100% ^!) x");
    QTest::newRow("build signed with another key is refused")
        << "this"
        << "other" << QByteArray("Update failed.") << QString();
    QTest::newRow("unsigned server is refused by the default build")
        << "default"
        << "none"
        << QByteArray("Error: Update signature check failed. (signature not available: HTTP "
                      "404)")
        << QString();
    QTest::newRow("unsigned build takes an unsigned launcher")
        << "unsigned"
        << "none" << QByteArray() << QString();
}

void TestSelfUpdateRoundTrip::launcherReplacesItselfAndComesBack() {
    QFETCH(QString, build);
    QFETCH(QString, signing);
    QFETCH(QByteArray, refusal);
    QFETCH(QString, folder);
    const QString built =
        qEnvironmentVariable(build == QLatin1String("unsigned")  ? "VRX_UNSIGNED_LAUNCHER_EXE"
                             : build == QLatin1String("default") ? "VRX_DEFAULT_LAUNCHER_EXE"
                                                                 : "VRX_LAUNCHER_EXE");
    QVERIFY2(QFileInfo(built).isExecutable(), "run under ctest: the built launchers are needed");
    const bool signedWithPublishedKey = refusal.isEmpty();

    QTemporaryDir parent;
    if (!folder.isEmpty()) {
        QVERIFY(QDir(parent.path()).mkdir(folder));
    }
    Installation install(folder.isEmpty() ? QString() : parent.filePath(folder));
    install.AddStandInGame();
    install.AddBaseFolder();
    const QString launcher = install.Path(QStringLiteral("Launcher.exe"));
    QVERIFY(QFile::copy(built, launcher));

    // The published build: the same program with a marker appended, so the swap shows.
    QTemporaryDir published;
    const QString newBuild = published.filePath(QStringLiteral("Launcher.exe"));
    WriteFile(newBuild, ReadFile(built) + "\nVRX published build\n");
    const SigningKeyPair publisher = GenerateSigningKeyPair();
    const SigningKeyPair other = GenerateSigningKeyPair();

    TestHttpServer server;
    server.ServeFile(QStringLiteral("/files/update/Launcher.exe"), newBuild);
    QString keySetting;
    if (signing == QLatin1String("none")) {
        // As a server that does not sign publishes by hand: no sizes, digests or signatures.
        server.Serve(QStringLiteral("/files/update/vrxupdate.xml"),
                     "<?xml version='1.0'?><update><lastver>34</lastver>"
                     "<files ver='34'><file dir='' url=''>Launcher.exe</file></files></update>");
    } else {
        const QByteArray signature =
            SignFile(newBuild, signing == QLatin1String("publisher") ? publisher.SecretKeyBase64
                                                                     : other.SecretKeyBase64);
        QVERIFY(!signature.isEmpty());
        const QByteArray manifest = "<?xml version='1.0'?><update "
                                    "expires='2999-12-31T00:00:00Z'><lastver>34</lastver>"
                                    "<files ver='34'><file dir='' url='' " +
                                    FileFactsAttributes(ReadFile(newBuild)) +
                                    ">Launcher.exe</file></files></update>";
        server.Serve(QStringLiteral("/files/update/vrxupdate.xml"), manifest);
        server.Serve(QStringLiteral("/files/update/vrxupdate.xml.sig"),
                     SignBytes(manifest, publisher.SecretKeyBase64));
        server.Serve(QStringLiteral("/files/update/Launcher.exe.sig"), signature);
        keySetting = QStringLiteral("UpdateKey=") + QString::fromLatin1(publisher.PublicKeyBase64) +
                     QStringLiteral("\r\n");
    }
    install.WriteSettings(QStringLiteral("[LAUNCHER]\r\nPrimaryHost=%1\r\nFallbackHost=%2\r\n")
                              .arg(server.Host(), NoAnswer().Host()) +
                          keySetting);

    QProcess first;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    first.setProcessEnvironment(environment);
    first.setProcessChannelMode(QProcess::MergedChannels);
    // A file rather than a pipe: the launcher it hands off to writes on after it has ended.
    const QString outputFile = install.Path(QStringLiteral("launcher.out"));
    first.setStandardOutputFile(outputFile);
    const auto output = [&outputFile] { return ReadFile(outputFile); };
    first.start(launcher, {QStringLiteral("+connect"), QStringLiteral("vrx://10.0.0.5:700/")});
    QVERIFY(first.waitForStarted());
    auto killAll = qScopeGuard([&] {
        first.kill();
        first.waitForFinished();
        KillLaunchersIn(launcher);
    });

    if (!signedWithPublishedKey) {
        // The refused build is never saved or run; the running launcher stays and waits.
        QTRY_VERIFY_WITH_TIMEOUT(output().contains(refusal), 60000);
        QCOMPARE(first.state(), QProcess::Running);
        QVERIFY(!QFile::exists(launcher + QLatin1Char('_')));
        QCOMPARE(ReadFile(launcher), ReadFile(built));
        QCOMPARE(IniFile(install.Path(QStringLiteral("basevrx/vrxsetup.ini")))
                     .ReadString(QStringLiteral("LAUNCHER"), QStringLiteral("Update"), {}),
                 QString());
        return;
    }

    // The old launcher hands off and ends by itself.
    QTRY_VERIFY_WITH_TIMEOUT(first.state() == QProcess::NotRunning, 60000);
    QVERIFY2(output().contains("Lancher update begin"), output().constData());
    QCOMPARE(first.exitCode(), 0);

    // The new one runs from the same path with nothing but "+selfupd" (its arguments lie
    // beside it), records the section that brought it and checks for updates again.
    QTRY_VERIFY_WITH_TIMEOUT(LaunchersIn(launcher).size() == 1, 60000);
    const qint64 restarted = LaunchersIn(launcher).first();
    QCOMPARE(CommandLineOf(restarted).mid(1), QStringList{"+selfupd"});
    QTRY_VERIFY_WITH_TIMEOUT(ManifestRequests(server) == 2, 60000);
    QVERIFY(!QFile::exists(install.Path(QStringLiteral("Launcher.handoff"))));
    QCOMPARE(ReadFile(launcher), ReadFile(newBuild));
    QVERIFY(QFileInfo(launcher).isExecutable());
    QVERIFY(!QFile::exists(launcher + QLatin1Char('_')));
    QVERIFY(!QFile::exists(launcher + QLatin1Char('~')));
    QCOMPARE(IniFile(install.Path(QStringLiteral("basevrx/vrxsetup.ini")))
                 .ReadInteger(QStringLiteral("LAUNCHER"), QStringLiteral("Update"), 0),
             34);
    // The start after a self-update never autostarts the game. What must not happen has no
    // event to wait for: once the restarted launcher has reported its pass in the output it
    // inherited, wait out the one-second autostart delay (and as much again).
#ifdef Q_OS_WIN
    // cmd's start gives a window program no standard handles, so the restarted launcher's
    // lines never reach this output; its second manifest request is the last sign of its pass.
    QTest::qWait(3000);
#else
    QTRY_VERIFY_WITH_TIMEOUT(output().contains("Updates not found."), 60000);
    QVERIFY2(output().contains("Welcome to VRX 0.77.\nLauncher sucessful updated!\n"),
             output().constData());
    QTest::qWait(2000);
#endif
    QVERIFY(!QFile::exists(install.Path(QStringLiteral("VRX.exe.started"))));
    QCOMPARE(LaunchersIn(launcher), QList<qint64>{restarted});
}

// Another launcher from the folder still runs (a window the player left open), so the running
// program's file cannot be replaced: the script waits, then starts the launcher in place, which
// finds the swap undone, records nothing, claims nothing and hands off nothing. The next start
// checks the staged launcher again and hands it off; the swap is made then.
void TestSelfUpdateRoundTrip::swapHeldUpByAnotherLauncherIsMadeAtTheNextStart() {
#ifndef Q_OS_WIN
    QSKIP("on Linux the swap is a rename that no running launcher holds up; what a start makes "
          "of a swap undone is tested in test_selfupdate and test_startup on both systems");
#endif
    const QString built = qEnvironmentVariable("VRX_LAUNCHER_EXE");
    QVERIFY2(QFileInfo(built).isExecutable(), "run under ctest: the built launchers are needed");
    Installation install;
    install.AddStandInGame();
    install.AddBaseFolder();
    const QString launcher = install.Path(QStringLiteral("Launcher.exe"));
    QVERIFY(QFile::copy(built, launcher));
    QTemporaryDir published;
    const QString newBuild = published.filePath(QStringLiteral("Launcher.exe"));
    WriteFile(newBuild, ReadFile(built) + "\nVRX published build\n");
    const SigningKeyPair publisher = GenerateSigningKeyPair();

    TestHttpServer server;
    const auto publish = [&](const QByteArray &sections, const QByteArray &lastVer) {
        const QByteArray manifest = "<?xml version='1.0'?><update "
                                    "expires='2999-12-31T00:00:00Z'><lastver>" +
                                    lastVer + "</lastver>" + sections + "</update>";
        server.Serve(QStringLiteral("/files/update/vrxupdate.xml"), manifest);
        server.Serve(QStringLiteral("/files/update/vrxupdate.xml.sig"),
                     SignBytes(manifest, publisher.SecretKeyBase64));
    };
    publish({}, "33");
    server.ServeFile(QStringLiteral("/files/update/Launcher.exe"), newBuild);
    server.Serve(QStringLiteral("/files/update/Launcher.exe.sig"),
                 SignFile(newBuild, publisher.SecretKeyBase64));
    install.WriteSettings(
        QStringLiteral("[LAUNCHER]\r\nPrimaryHost=%1\r\nFallbackHost=%2\r\nAutoStart=0\r\n"
                       "UpdateKey=%3\r\n")
            .arg(server.Host(), NoAnswer().Host(), QString::fromLatin1(publisher.PublicKeyBase64)));
    const auto recorded = [&] {
        return IniFile(install.Path(QStringLiteral("basevrx/vrxsetup.ini")))
            .ReadInteger(QStringLiteral("LAUNCHER"), QStringLiteral("Update"), 33);
    };
    auto killAll = qScopeGuard([&] { KillLaunchersIn(launcher); });
    // The script's thirty tries are each a process or two under cmd; on a machine whose cores
    // are all busy, Wine takes seconds for every one of them.
    constexpr int WaitForScript = 600000;

    // Nothing to update yet: this one waits for the player, its program file in use.
    LauncherProcess open(install.AppDir());
    QVERIFY(open.Start());
    QVERIFY2(open.WaitForOutput("Updates not found."), open.Output().constData());

    publish("<files ver='34'><file dir='' url='' " + FileFactsAttributes(ReadFile(newBuild)) +
                ">Launcher.exe</file></files>",
            "34");
    LauncherProcess first(install.AppDir());
    // In a session of its own: it runs beside the open one instead of handing its link over.
    QTemporaryDir session;
    first.Environment().insert(QStringLiteral("LOCALAPPDATA"),
                               QDir::toNativeSeparators(session.path()));
    QVERIFY(first.Start({QStringLiteral("+connect"), QStringLiteral("vrx://10.0.0.5:700/")}));
    QVERIFY2(first.WaitForOutput("Lancher update begin"), first.Output().constData());

    // The script gives up waiting and starts the launcher in place. That one fetches the
    // launcher again and keeps it staged for the next start, without a script of its own.
    QTRY_VERIFY_WITH_TIMEOUT(RestartedLaunchers(launcher).size() == 1, WaitForScript);
    QTRY_VERIFY_WITH_TIMEOUT(server.RequestCount("/files/update/Launcher.exe") == 2, WaitForScript);
    QTRY_VERIFY_WITH_TIMEOUT(ReadFile(launcher + QLatin1Char('_')) == ReadFile(newBuild) &&
                                 QFile::exists(install.Path(QStringLiteral("Launcher.handoff"))) &&
                                 !QFile::exists(install.Path(QStringLiteral("update.bat"))),
                             WaitForScript);
    QCOMPARE(ReadFile(launcher), ReadFile(built));
    QCOMPARE(recorded(), 33);
    QCOMPARE(LaunchersIn(launcher).size(), 2); // the open one and the one in place

    // The player closes them; the next start makes the swap.
    KillLaunchersIn(launcher);
    LauncherProcess next(install.AppDir());
    QVERIFY(next.Start({QStringLiteral("+connect"), QStringLiteral("vrx://10.0.0.5:700/")}));
    QVERIFY2(next.WaitForOutput("Lancher update begin"), next.Output().constData());
    QTRY_VERIFY_WITH_TIMEOUT(recorded() == 34, WaitForScript);
    QCOMPARE(ReadFile(launcher), ReadFile(newBuild));
    QVERIFY(!QFile::exists(launcher + QLatin1Char('_')));
    QVERIFY(!QFile::exists(install.Path(QStringLiteral("Launcher.handoff"))));
    QCOMPARE(RestartedLaunchers(launcher).size(), 1);
}

QTEST_GUILESS_MAIN(TestSelfUpdateRoundTrip)
#include "test_selfupdate_roundtrip.moc"
