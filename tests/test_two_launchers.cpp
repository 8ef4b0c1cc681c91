// One launcher at a time works in a game folder. Two launchers started together that cannot hand
// over to each other (two users, or two sessions, on one game folder) never share a partial
// file: the second says in its log that it waits, and once the first has finished its pass,
// goes on with its own start and its own link.
#include "platform/AtomicFile.h"
#include "settings/IniFile.h"
#include "support/Installation.h"
#include "support/LauncherProcess.h"
#include "support/Signing.h"
#include "support/TestFiles.h"
#include "support/TestHttpServer.h"
#include "support/TreeSnapshot.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace vrx;
using namespace vrx::test;

namespace {

const QByteArray Waiting =
    "Another launcher is updating this game folder. Waiting until it has finished...";

} // namespace

class TestTwoLaunchers : public QObject {
    Q_OBJECT

private slots:
    void secondStartWaitsForTheFirstPass();
    void partialFileIsHeldByOneWriter();
};

void TestTwoLaunchers::secondStartWaitsForTheFirstPass() {
#ifdef Q_OS_WIN
    QSKIP("Two sessions of one user on one game folder cannot be arranged under Wine: every "
          "launcher started here meets the others and hands over (test_link_handover)");
#endif
    QByteArray body(3 * 1024 * 1024, Qt::Uninitialized);
    for (qsizetype i = 0; i < body.size(); ++i) {
        body[i] = char((i * 7 + i / 4096) & 0xFF);
    }
    TestHttpServer server;
    server.Serve(QStringLiteral("/files/update/vrxupdate.xml"),
                 "<update><lastver>34</lastver><files ver='34'><file " + FileFactsAttributes(body) +
                     ">data.pak</file></files></update>");
    ScriptedAnswer held;
    held.Body = body;
    held.HoldAfter = 1024 * 1024;
    server.ServeAnswer(QStringLiteral("/files/update/data.pak"), held);

    Installation install;
    install.AddSettledGame(server.Host());
    LauncherProcess first(install.AppDir());
    LauncherProcess second(install.AppDir());
    // Each in a session of its own: they do not meet.
    QTemporaryDir firstSession;
    QTemporaryDir secondSession;
    first.Environment().insert(QStringLiteral("XDG_RUNTIME_DIR"), firstSession.path());
    second.Environment().insert(QStringLiteral("XDG_RUNTIME_DIR"), secondSession.path());
    QVERIFY(first.Install(true));
    QMap<QString, QByteArray> before = TreeSnapshot(install.AppDir());
    QSignalSpy heldSpy(&server, &TestHttpServer::Held);

    QVERIFY(first.Start({QStringLiteral("+connect"), QStringLiteral("vrx://10.0.0.5:700/")}));
    QVERIFY(second.Start({QStringLiteral("+connect"), QStringLiteral("vrx://10.0.0.6:800/")}));
    // One of them is downloading and stands still in the middle of the file; the other waits.
    QVERIFY(heldSpy.wait(60000));
    QTRY_VERIFY_WITH_TIMEOUT(first.Output().contains(Waiting) != second.Output().contains(Waiting),
                             60000);
    const bool firstWaits = first.Output().contains(Waiting);
    LauncherProcess &updater = firstWaits ? second : first;
    LauncherProcess &waiter = firstWaits ? first : second;
    const QString waiterServer =
        firstWaits ? QStringLiteral("10.0.0.5:700") : QStringLiteral("10.0.0.6:800");
    QVERIFY2(!waiter.Output().contains("Welcome to VRX 0.77."), waiter.Output().constData());
    QCOMPARE(server.RequestCount("/files/update/data.pak"), 1);

    server.Release(QStringLiteral("/files/update/data.pak"));
    QVERIFY2(updater.WaitForOutput("VRX sucessful updated!"), updater.Output().constData());
    // Then the waiting one runs its own pass, finds the folder up to date and starts the game
    // with its own link.
    QVERIFY2(waiter.WaitForOutput("Updates not found."), waiter.Output().constData());
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(install.Path(QStringLiteral("VRX.exe.started"))), 60000);
    const QByteArray waiterLog = waiter.Output();
    QVERIFY(waiterLog.indexOf(Waiting) < waiterLog.indexOf("Welcome to VRX 0.77."));
    QVERIFY(!updater.Output().contains(Waiting));
    QVERIFY(install.GameStart().contains(waiterServer));
    updater.Kill();
    waiter.Kill();

    QCOMPARE(ReadFile(install.Path(QStringLiteral("data.pak"))), body);
    QCOMPARE(server.RequestCount("/files/update/data.pak"), 1);
    QCOMPARE(IniFile(install.Path(QStringLiteral("basevrx/vrxsetup.ini")))
                 .ReadInteger(QStringLiteral("LAUNCHER"), QStringLiteral("Update"), 0),
             34);
    // Nothing else changed: no partial file left, no second copy of anything.
    QMap<QString, QByteArray> after = TreeSnapshot(install.AppDir());
    for (const char *changed :
         {"basevrx/vrxsetup.ini", "data.pak", "VRX.exe.started", "Launcher.tidy"}) {
        before.remove(QLatin1String(changed));
        after.remove(QLatin1String(changed));
    }
    QCOMPARE(after, before);
}

// A partial file is held by the one that opened it: another open of the same file fails and
// leaves its bytes alone.
void TestTwoLaunchers::partialFileIsHeldByOneWriter() {
    QTemporaryDir dir;
    const Folder folder = Folder::Open(dir.path());
    const QByteArray partial = ".vrx-0011.part";
    WriteFile(dir.filePath(QString::fromLatin1(partial)), "first bytes");
    AtomicFile writer(folder, "data.pak");
    QVERIFY(writer.OpenNamed(partial).Ok());
    QCOMPARE(writer.Size(), qint64(11));

    AtomicFile other(folder, "data.pak");
    QVERIFY(!other.OpenNamed(partial).Ok());
    QVERIFY(!other.IsOpen());
#ifndef Q_OS_WIN
    // Windows shares the held file with no reader either; the bytes are checked below.
    QCOMPARE(ReadFile(dir.filePath(QString::fromLatin1(partial))), QByteArray("first bytes"));
#endif
    QVERIFY(writer.Write(" and more").Ok());
    writer.Keep();
    QCOMPARE(ReadFile(dir.filePath(QString::fromLatin1(partial))),
             QByteArray("first bytes and more"));
}

QTEST_GUILESS_MAIN(TestTwoLaunchers)
#include "test_two_launchers.moc"
