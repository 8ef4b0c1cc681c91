// The built launcher as a process: what the entry point adds around the start-up sequence.
// Every run has a home of its own and no display, unless a test says otherwise.
#include "support/DeadPort.h"
#include "support/Installation.h"
#include "support/TestHome.h"
#include "support/TestHttpServer.h"
#include "support/TestPublisher.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QtTest>

using namespace vrx::test;

namespace {

// A complete installation whose update server has nothing new, signed by the publisher the
// installation trusts, so the launcher starts the stand-in game a second after start-up and
// ends by itself.
struct UpToDateRun {
    UpToDateRun() {
        publisher.ServeManifest(server,
                                "<?xml version='1.0'?><update expires='2999-12-31T00:00:00Z'>"
                                "<lastver>33</lastver></update>");
        install.AddStandInGame();
        install.AddBaseFolder();
        install.WriteSettings(QStringLiteral("[LAUNCHER]\r\nPrimaryHost=%1\r\nFallbackHost=%2\r\n")
                                  .arg(server.Host(), NoAnswer().Host()) +
                              publisher.KeySetting());
    }

    // Runs the launcher to its end; false when it had to be stopped. On Windows, rawTail is
    // put at the end of its command line as it is, the way the shell pastes a link in.
    bool Run(const QStringList &arguments, const QString &rawTail = {}) {
        const QString launcher = install.Path(QStringLiteral("Launcher.exe"));
        if (!QFile::exists(launcher) && !QFile::copy(BuiltLauncher(), launcher)) {
            return false;
        }
        QProcess process;
        process.setProcessEnvironment(home.Environment());
#ifdef Q_OS_WIN
        process.setNativeArguments(rawTail);
#else
        Q_ASSERT(rawTail.isEmpty());
#endif
        process.start(launcher, arguments);
        if (!process.waitForStarted()) {
            return false;
        }
        // The loopback server is served by this thread, so the wait runs its event loop.
        if (!QTest::qWaitFor([&process] { return process.state() == QProcess::NotRunning; },
                             30000)) {
            process.kill();
            process.waitForFinished();
            return false;
        }
        ExitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        Output = process.readAllStandardOutput().split('\n');
        return true;
    }

    TestPublisher publisher;
    TestHttpServer server;
    Installation install;
    TestHome home;
    int ExitCode = -1;
    QList<QByteArray> Output;
};

} // namespace

class TestEntryPoint : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void headlessStartUpdatesAndAutostarts();
    void argumentsReachTheGameUntouched_data();
    void argumentsReachTheGameUntouched();
    void headlessBoxesCountAsClosed_data();
    void headlessBoxesCountAsClosed();
    void linkBehindTheLinkSwitch_data();
    void linkBehindTheLinkSwitch();
};

void TestEntryPoint::initTestCase() {
    QVERIFY2(!BuiltLauncher().isEmpty(), "VRX_LAUNCHER_EXE must name the built launcher");
}

// No display at all: the launcher still does its job, reports on standard output, starts
// the game by itself a second after finding nothing to update, and then ends with code 0.
void TestEntryPoint::headlessStartUpdatesAndAutostarts() {
    UpToDateRun run;
    QVERIFY(run.Run({QStringLiteral("+connect"), QStringLiteral("vrx://10.0.0.5:700/")}));
    QCOMPARE(run.ExitCode, 0);
    QCOMPARE(run.Output.mid(0, 3),
             (QList<QByteArray>{"Welcome to VRX 0.77.", "Checking for updates...",
                                "Updates not found."}));
    QTRY_COMPARE_WITH_TIMEOUT(run.install.GameStart().mid(1),
                              (QStringList{"+connect", "10.0.0.5:700"}), 60000);
    // It ended by itself, leaving nothing behind, and said so for the next start.
    QVERIFY(QFileInfo(run.install.Path(QStringLiteral("Launcher.tidy"))).isFile());
}

void TestEntryPoint::argumentsReachTheGameUntouched_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("gameArguments");
    QTest::addColumn<QByteArray>("firstLine"); // of the launcher's output

    const QByteArray welcome = "Welcome to VRX 0.77.";
    // Options Qt would take for itself; -platform xcb would end a launcher without X.
    const QList<QStringList> qtOptions{{"-style", "fusion"},        {"-reverse"},
                                       {"-platform", "xcb"},        {"--style=fusion"},
                                       {"-session", "x"},           {"-qwindowgeometry", "1x1"},
                                       {"-stylesheet", "none.qss"}, {"-qwindowtitle", "T"}};
    for (const QStringList &options : qtOptions) {
        QTest::newRow(qPrintable(options.join(u' '))) << options << options << welcome;
    }
    QTest::newRow("options around a link")
        << QStringList{"-reverse", "+connect", "vrx://10.0.0.5:700/", "-platform", "xcb"}
        << QStringList{"-reverse", "+connect", "10.0.0.5:700", "-platform", "xcb"} << welcome;
    QTest::newRow("non-ASCII") << QStringList{"+name", "Jürgen"} << QStringList{"+name", "Jürgen"}
                               << welcome;
    QTest::newRow("link with a line feed")
        << QStringList{"+connect", "vrx://10.0.0.5:700\n+quit/", "+set", "x"}
        << QStringList{"+connect", "+set", "x"}
        << QByteArray("Error: Link refused, it holds control characters: "
                      "vrx://10.0.0.5:700\\x0a+quit/");
}

// Every argument the launcher does not use goes to the game byte for byte, whatever Qt would
// have made of it, and the launcher ran to its end as usual.
void TestEntryPoint::argumentsReachTheGameUntouched() {
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, gameArguments);
    QFETCH(QByteArray, firstLine);

    UpToDateRun run;
    QVERIFY(run.Run(arguments));
    QCOMPARE(run.ExitCode, 0);
    QCOMPARE(run.Output.value(0), firstLine);
    QVERIFY2(run.Output.contains("Updates not found."), run.Output.join('\n').constData());
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(run.install.Path(QStringLiteral("VRX.exe.started"))),
                             60000);
    QCOMPARE(run.install.GameStart().mid(1), gameArguments);
}

void TestEntryPoint::headlessBoxesCountAsClosed_data() {
    QTest::addColumn<QStringList>("removed");
    QTest::addColumn<QList<QByteArray>>("output");
    QTest::addColumn<bool>("gameStarted");

    QTest::newRow("no cfg files") << QStringList{"basevrx/vrxconfig.cfg", "basevrx/autoexec.cfg"}
                                  << QList<QByteArray>{"Welcome to VRX 0.77.",
                                                       "Checking for updates...",
                                                       "Error: vrxconfig.cfg not found!",
                                                       "Error: autoexec.cfg not found!",
                                                       "Updates not found."}
                                  << true;
    QTest::newRow("no game") << QStringList{"VRX.exe"}
                             << QList<QByteArray>{"Error: Game file not found!", ""} << false;
}

// Without a display nobody can close a box: each one prints its text and counts as closed,
// so start-up goes on (to the update check, or to its end) instead of waiting for good.
void TestEntryPoint::headlessBoxesCountAsClosed() {
    QFETCH(QStringList, removed);
    QFETCH(QList<QByteArray>, output);
    QFETCH(bool, gameStarted);

    UpToDateRun run;
    for (const QString &file : removed) {
        QVERIFY(QFile::remove(run.install.Path(file)));
    }
    QVERIFY(run.Run({}));
    QCOMPARE(run.ExitCode, 0);
    QCOMPARE(run.Output.mid(0, output.size()), output);
    if (gameStarted) {
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(run.install.Path(QStringLiteral("VRX.exe.started"))),
                                 60000);
    }
}

void TestEntryPoint::linkBehindTheLinkSwitch_data() {
    QTest::addColumn<QString>("link");
    QTest::addColumn<QStringList>("gameArguments");

    QTest::newRow("plain") << "vrx://10.0.0.5:700/" << QStringList{"+connect", "10.0.0.5:700"};
    QTest::newRow("quotes add words")
        << "vrx://127.0.0.1:27960/\" \"+exec\" \"evil.cfg" << QStringList{"+connect"};
    QTest::newRow("quotes without blanks")
        << "vrx://10.0.0.5:700/\"+exec\"evil.cfg" << QStringList{"+connect"};
    QTest::newRow("blanks") << "vrx://10.0.0.5 +exec evil.cfg/" << QStringList{"+connect"};
    QTest::newRow("backslashes before quotes")
        << "vrx://a\\\" \\\\\"+exec evil.cfg" << QStringList{"+connect"};
    QTest::newRow("cmd's characters")
        << "vrx://a&b^c%PATH%d|e/" << QStringList{"+connect", "a&b^c%PATH%d|e"};
    QTest::newRow("letters of any script")
        << QString::fromUtf8("vrx://сервер.игра:27960/")
        << QStringList{"+connect", QString::fromUtf8("сервер.игра:27960")};
    QTest::newRow("reads as a switch") << "vrx://+exec/" << QStringList{"+connect"};
    QTest::newRow("no link") << "+exec evil.cfg" << QStringList{"+connect"};
}

// The shell pastes a link into the registered command as it is, behind +link: whatever it
// holds, the game gets +connect and the link's address, or +connect alone, and nothing else.
// On Linux, where a link arrives as one argument, the same link gives the same.
void TestEntryPoint::linkBehindTheLinkSwitch() {
    QFETCH(QString, link);
    QFETCH(QStringList, gameArguments);

    UpToDateRun run;
#ifdef Q_OS_WIN
    QVERIFY(run.Run({}, QStringLiteral("+link ") + link));
#else
    QVERIFY(run.Run({QStringLiteral("+link"), link}));
#endif
    QCOMPARE(run.ExitCode, 0);
    QVERIFY2(run.Output.contains("Updates not found."), run.Output.join('\n').constData());
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(run.install.Path(QStringLiteral("VRX.exe.started"))),
                             60000);
    QCOMPARE(run.install.GameStart().mid(1), gameArguments);
}

QTEST_GUILESS_MAIN(TestEntryPoint)
#include "test_entrypoint.moc"
