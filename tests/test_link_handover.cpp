// One launcher per game folder: a start while another launcher runs from the same folder (a
// link clicked during an update, or while the launcher waits for the player) hands its
// arguments to the running one and ends at once, without a window. The running launcher
// starts the game with the link's server, as the start it took over would have.
#include "net/LauncherChannel.h"
#include "platform/ByteText.h"
#include "platform/FolderLock.h"
#include "platform/MeetingPlace.h"
#include "support/Installation.h"
#include "support/LauncherProcess.h"
#include "support/Signing.h"
#include "support/TestFiles.h"
#include "support/TestHttpServer.h"

#include <QLocalSocket>
#include <QSignalSpy>
#include <QtTest>

using namespace vrx;
using namespace vrx::test;

namespace {

QByteArray Body() {
    QByteArray body(2 * 1024 * 1024, Qt::Uninitialized);
    for (qsizetype i = 0; i < body.size(); ++i) {
        body[i] = char((i * 13 + i / 1000) & 0xFF);
    }
    return body;
}

// A server with one update of one file, the file held in the middle when hold is set.
void ServeUpdate(TestHttpServer &server, const QByteArray &body, bool hold) {
    server.Serve(QStringLiteral("/files/update/vrxupdate.xml"),
                 "<update><lastver>34</lastver><files ver='34'><file " + FileFactsAttributes(body) +
                     ">data.pak</file></files></update>");
    ScriptedAnswer answer;
    answer.Body = body;
    answer.HoldAfter = hold ? 512 * 1024 : -1;
    server.ServeAnswer(QStringLiteral("/files/update/data.pak"), answer);
}

// Sends raw bytes to the running launcher of the folder, as any program of the user's could,
// and gives what it answered.
QByteArray SendRaw(const QString &appDir, const QByteArray &bytes) {
    const Result<MeetingPlace> place = MeetingPlaceFor(appDir);
    if (!place) {
        return "no place: " + place.Error().toUtf8();
    }
    QLocalSocket socket;
    socket.connectToServer(place->ServerName);
    if (!socket.waitForConnected(30000)) {
        return "not connected";
    }
    socket.write(bytes);
    socket.waitForBytesWritten(30000);
    QByteArray answer;
    while (socket.waitForReadyRead(30000)) {
        answer += socket.readAll();
    }
    return answer + socket.readAll();
}

} // namespace

class TestLinkHandover : public QObject {
    Q_OBJECT

private slots:
    void linkReachesTheRunningLauncher_data();
    void linkReachesTheRunningLauncher();
    void crashedLauncherLeavesNothingInTheWay();
    void hostileSenderGetsNoFurther();
    void messages_data();
    void messages();
};

void TestLinkHandover::linkReachesTheRunningLauncher_data() {
    QTest::addColumn<bool>("duringUpdate"); // false: the first has updated and waits
    QTest::addColumn<QStringList>("link");  // the second start's arguments
    QTest::addColumn<QStringList>("game");  // what the game gets, after its working folder
    const QStringList link{QStringLiteral("+connect"), QStringLiteral("vrx://10.0.0.6:800/")};
    const QStringList joined{QStringLiteral("+connect"), QStringLiteral("10.0.0.6:800")};
    QTest::newRow("during the update") << true << link << joined;
    QTest::newRow("waiting for the player") << false << link << joined;
    // As the Windows link handler hands a link over: the rest of its command line is the link.
    QTest::newRow("link of the Windows handler")
        << true << QStringList{QStringLiteral("+link"), QStringLiteral("vrx://10.0.0.9:27960/")}
        << QStringList{QStringLiteral("+connect"), QStringLiteral("10.0.0.9:27960")};
    // The rules of a fresh start hold for what arrives: an address that reads as a console
    // command is not passed on as one.
    QTest::newRow("address that is a command")
        << true << QStringList{QStringLiteral("+connect"), QStringLiteral("vrx://+exec evil/")}
        << QStringList{QStringLiteral("+connect")};
}

void TestLinkHandover::linkReachesTheRunningLauncher() {
    QFETCH(bool, duringUpdate);
    QFETCH(QStringList, link);
    QFETCH(QStringList, game);
    const QByteArray body = Body();
    TestHttpServer server;
    ServeUpdate(server, body, duringUpdate);
    Installation install;
    install.AddSettledGame(server.Host());
    LauncherProcess first(install.AppDir());
    LauncherProcess second(install.AppDir());
    QVERIFY(first.Install(true));
    QSignalSpy heldSpy(&server, &TestHttpServer::Held);

    QVERIFY(first.Start());
    if (duringUpdate) {
        QVERIFY(heldSpy.wait(60000));
    } else {
        QVERIFY2(first.WaitForOutput("VRX sucessful updated!"), first.Output().constData());
    }
    // While the first waits for the player, another launcher takes the folder (this test
    // does): the first then ends without recording a tidy end, since the other may yet leave
    // something behind. Ending alone, it records one.
    FolderLock other;
    if (!duringUpdate) {
        QVERIFY(other.Lock(install.AppDir()));
    }
    QVERIFY(second.Start(link));
    // The second start ends by itself, having shown nothing and done nothing.
    QVERIFY2(second.WaitForExit(60000),
             (second.Output() + "\n--- first:\n" + first.Output()).constData());
    QCOMPARE(second.ExitCode(), 0);
    QVERIFY2(!second.Output().contains("Welcome to VRX 0.77."), second.Output().constData());
    QVERIFY(first.IsRunning());

    server.Release(QStringLiteral("/files/update/data.pak"));
    QVERIFY2(first.WaitForOutput("VRX sucessful updated!"), first.Output().constData());
    // As the start it took over would have, once the folder is up to date: the game, with the
    // link's server, and then the launcher ends.
    QVERIFY2(first.WaitForExit(60000), first.Output().constData());
    // The game records its start once it has run, a moment after the launcher started it.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(install.Path(QStringLiteral("VRX.exe.started"))), 60000);
    QCOMPARE(install.GameStart().mid(1), game);
    QCOMPARE(server.RequestCount("/files/update/vrxupdate.xml"), 1);
    QCOMPARE(server.RequestCount("/files/update/data.pak"), 1);
    QCOMPARE(ReadFile(install.Path(QStringLiteral("data.pak"))), body);
    QCOMPARE(QFileInfo(install.Path(QStringLiteral("Launcher.tidy"))).isFile(), duringUpdate);
}

// A launcher that was killed leaves its socket (on Linux) and its place behind: the next start
// takes them over and runs, rather than handing its link to nobody.
void TestLinkHandover::crashedLauncherLeavesNothingInTheWay() {
    const QByteArray body = Body();
    TestHttpServer server;
    ServeUpdate(server, body, true);
    Installation install;
    install.AddSettledGame(server.Host());
    LauncherProcess first(install.AppDir());
    QVERIFY(first.Install(true));
    QSignalSpy heldSpy(&server, &TestHttpServer::Held);
    QVERIFY(first.Start());
    QVERIFY(heldSpy.wait(60000));
    first.Kill();

    const Result<MeetingPlace> place = MeetingPlaceFor(install.AppDir());
    QVERIFY2(place.Ok(), place ? "" : qPrintable(place.Error()));
#ifndef Q_OS_WIN
    QVERIFY(QFileInfo::exists(place->ServerName)); // what the kill left
    // Nobody else may enter the place, nor reach the socket in it.
    QCOMPARE(QFileInfo(place->LockFolder).permissions() &
                 (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther |
                  QFile::WriteOther | QFile::ExeOther),
             QFile::Permissions());
#endif

    ServeUpdate(server, body, false);
    LauncherProcess again(install.AppDir());
    QVERIFY(again.Start({QStringLiteral("+connect"), QStringLiteral("vrx://10.0.0.7:900/")}));
    QVERIFY2(again.WaitForOutput("VRX sucessful updated!"), again.Output().constData());
    QVERIFY(again.IsRunning()); // it waits for the player: an update was applied

    // And it is the folder's launcher now: a link reaches it.
    LauncherProcess link(install.AppDir());
    QVERIFY(link.Start({QStringLiteral("+connect"), QStringLiteral("vrx://10.0.0.8:901/")}));
    QVERIFY2(link.WaitForExit(60000), link.Output().constData());
    QVERIFY2(again.WaitForExit(60000), again.Output().constData());
    // The game records its start once it has run, a moment after the launcher started it.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(install.Path(QStringLiteral("VRX.exe.started"))), 60000);
    QCOMPARE(install.GameStart().mid(1),
             QStringList({QStringLiteral("+connect"), QStringLiteral("10.0.0.8:901")}));
}

// Whatever another program sends, the running launcher takes only a whole, well-formed message,
// reads it by the rules of a fresh start, and keeps serving.
void TestLinkHandover::hostileSenderGetsNoFurther() {
    TestHttpServer server;
    ServeUpdate(server, Body(), false);
    Installation install;
    install.AddSettledGame(server.Host());
    LauncherProcess first(install.AppDir());
    QVERIFY(first.Install(true));
    QVERIFY(first.Start());
    QVERIFY2(first.WaitForOutput("VRX sucessful updated!"), first.Output().constData());

    // Not a message; a length beyond the limit; more than the limit, sent whole.
    QCOMPARE(SendRaw(install.AppDir(), "GET / HTTP/1.1\r\n\r\n"), QByteArray());
    QCOMPARE(SendRaw(install.AppDir(), QByteArray("VRXARGS1\xff\xff\xff\xff", 12)), QByteArray());
    QCOMPARE(SendRaw(install.AppDir(), ArgumentsMessage({QString(int(ChannelMessageLimit), u'x')})),
             QByteArray());
    QVERIFY(first.IsRunning());
    QVERIFY(!QFile::exists(install.Path(QStringLiteral("VRX.exe.started"))));

    // A link with a control character is refused as a whole, as at a fresh start; the one
    // after it is taken.
    QCOMPARE(
        SendRaw(install.AppDir(),
                ArgumentsMessage({QStringLiteral("+connect"), QStringLiteral("vrx://1.2.3.4\n/"),
                                  QStringLiteral("+name"), QStringLiteral("x")})),
        QByteArray("ok\n"));
    QVERIFY2(first.WaitForExit(60000), first.Output().constData());
    QVERIFY(first.Output().contains("Error: Link refused, it holds control characters: "
                                    "vrx://1.2.3.4\\x0a/"));
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(install.Path(QStringLiteral("VRX.exe.started"))), 60000);
    QCOMPARE(
        install.GameStart().mid(1),
        QStringList({QStringLiteral("+connect"), QStringLiteral("+name"), QStringLiteral("x")}));
}

void TestLinkHandover::messages_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("state"); // MessageState
    QTest::addColumn<QStringList>("arguments");
    const QStringList two{QStringLiteral("+connect"), QStringLiteral("vrx://a/")};
    const QByteArray whole = ArgumentsMessage(two);
    QTest::newRow("whole") << whole << int(MessageState::Complete) << two;
    QTest::newRow("no arguments") << ArgumentsMessage({}) << int(MessageState::Complete)
                                  << QStringList();
    QTest::newRow("not UTF-8 text kept as text")
        << ArgumentsMessage({QString::fromUtf8("\xd0\x9a\xd0\xb8")}) << int(MessageState::Complete)
        << QStringList{QString::fromUtf8("\xd0\x9a\xd0\xb8")};
    const QStringList otherBytes{vrx::TextFromBytes("pl\xe4yer"), QStringLiteral("\uFEFFa")};
    QTest::newRow("arguments in other bytes and with U+FEFF first")
        << ArgumentsMessage(otherBytes) << int(MessageState::Complete) << otherBytes;
    QTest::newRow("cut in the header")
        << whole.left(5) << int(MessageState::Incomplete) << QStringList();
    QTest::newRow("cut in the body")
        << whole.chopped(1) << int(MessageState::Incomplete) << QStringList();
    QTest::newRow("more than one message")
        << whole + whole << int(MessageState::Invalid) << QStringList();
    QTest::newRow("other bytes") << QByteArray("hello") << int(MessageState::Invalid)
                                 << QStringList();
    QTest::newRow("length over the limit") << QByteArray("VRXARGS1\x00\x10\x00\x00", 12)
                                           << int(MessageState::Invalid) << QStringList();
    QByteArray unterminated = QByteArray("VRXARGS1\x00\x00\x00\x02", 12) + "ab";
    QTest::newRow("argument not ended")
        << unterminated << int(MessageState::Invalid) << QStringList();
}

void TestLinkHandover::messages() {
    QFETCH(QByteArray, bytes);
    QFETCH(int, state);
    QFETCH(QStringList, arguments);
    QStringList read;
    QCOMPARE(int(ReadArgumentsMessage(bytes, read)), state);
    if (state == int(MessageState::Complete)) {
        QCOMPARE(read, arguments);
    }
}

QTEST_GUILESS_MAIN(TestLinkHandover)
#include "test_link_handover.moc"
