// The built launcher as a process: what the entry point adds around the start-up sequence.
#include "support/Installation.h"
#include "support/TestHttpServer.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QtTest>

using namespace vrx::test;

class TestEntryPoint : public QObject {
    Q_OBJECT

private slots:
    void headlessStartUpdatesAndAutostarts();
};

// No display at all: the launcher still does its job, reports on standard output, starts
// the game by itself a second after finding nothing to update, and then ends with code 0.
void TestEntryPoint::headlessStartUpdatesAndAutostarts() {
    const QString built = qEnvironmentVariable("VRX_LAUNCHER_EXE");
    QVERIFY2(QFileInfo(built).isExecutable(), "VRX_LAUNCHER_EXE must name the built launcher");
    TestHttpServer server;
    server.Serve(QStringLiteral("/files/update/vrxupdate.xml"),
                 "<?xml version='1.0'?><update><lastver>33</lastver></update>");
    Installation install;
    install.AddStandInGame();
    install.AddBaseFolder();
    install.WriteSettings(
        QStringLiteral("[LAUNCHER]\r\nPrimaryHost=%1\r\nFallbackHost=127.0.0.1:1\r\n")
            .arg(server.Host()));
    const QString launcher = install.Path(QStringLiteral("Launcher.exe"));
    QVERIFY(QFile::copy(built, launcher));

    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        environment.remove(QString::fromLatin1(name));
    }
    process.setProcessEnvironment(environment);
    process.start(launcher, {QStringLiteral("+connect"), QStringLiteral("vrx://10.0.0.5:700/")});
    QVERIFY(process.waitForStarted());
    auto stop = qScopeGuard([&process] {
        process.kill();
        process.waitForFinished();
    });

    QTRY_VERIFY_WITH_TIMEOUT(process.state() == QProcess::NotRunning, 20000);
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);
    const QList<QByteArray> output = process.readAllStandardOutput().split('\n');
    QCOMPARE(output.mid(0, 3), (QList<QByteArray>{"Welcome to VRX 0.77.", "Checking for updates...",
                                                  "Updates not found."}));
    QTRY_COMPARE_WITH_TIMEOUT(install.GameStart().mid(1), (QStringList{"+connect", "10.0.0.5:700"}),
                              5000);
}

QTEST_GUILESS_MAIN(TestEntryPoint)
#include "test_entrypoint.moc"
