// Exit during an update ends the launcher, as the player expects of a close box: the real
// launcher on a private X display, closed in the middle of a large download from a server that
// has stopped sending or sends a byte now and then. The process ends at once, keeps what it
// wrote for a resume and lets the folder go; the next start asks for the rest only.
#include "platform/FolderLock.h"
#include "settings/IniFile.h"
#include "support/Installation.h"
#include "support/LauncherProcess.h"
#include "support/Signing.h"
#include "support/TestFiles.h"
#include "support/TestHttpServer.h"
#include "support/X11Close.h"
#include "support/XvfbServer.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QtTest>

using namespace vrx;
using namespace vrx::test;

namespace {

// A bound for a machine busy with other builds, far above what an idle one takes (the figure is
// printed): the test is that the launcher ends by itself, not how fast.
constexpr int ExitBoundMs = 20000;

QByteArray LargeBody() {
    QByteArray body(48 * 1024 * 1024, Qt::Uninitialized);
    for (qsizetype i = 0; i < body.size(); ++i) {
        body[i] = char((i * 131 + i / 65536) & 0xFF);
    }
    return body;
}

QString PartialFile(const Installation &install, const QByteArray &body) {
    return install.Path(
        QStringLiteral("data/.vrx-") +
        QString::fromLatin1(QCryptographicHash::hash(body, QCryptographicHash::Sha256).toHex()) +
        QStringLiteral(".part"));
}

qint32 Recorded(const Installation &install) {
    return IniFile(install.Path(QStringLiteral("basevrx/vrxsetup.ini")))
        .ReadInteger(QStringLiteral("LAUNCHER"), QStringLiteral("Update"), 0);
}

QByteArray RangeAskedFor(const TestHttpServer &server, const QByteArray &target) {
    QByteArray range;
    for (const RecordedRequest &request : server.Requests()) {
        if (request.Target == target) {
            range = request.Header("Range");
        }
    }
    return range;
}

} // namespace

class TestExitDuringUpdate : public QObject {
    Q_OBJECT

private slots:
    void closeBoxEndsTheDownload_data();
    void closeBoxEndsTheDownload();
};

void TestExitDuringUpdate::closeBoxEndsTheDownload_data() {
    QTest::addColumn<bool>("dripping"); // false: the server stops sending after the first MiB
    QTest::newRow("stalled server") << false;
    QTest::newRow("dripping server") << true;
}

void TestExitDuringUpdate::closeBoxEndsTheDownload() {
    QFETCH(bool, dripping);
    XvfbServer display;
    if (!display.IsRunning()) {
        QSKIP(qPrintable(display.Failure()));
    }
    const QByteArray body = LargeBody();
    TestHttpServer server;
    server.Serve(
        QStringLiteral("/files/update/vrxupdate.xml"),
        "<?xml version='1.0'?><update><lastver>34</lastver><files ver='34'><file dir='data\\' " +
            FileFactsAttributes(body) + ">big.pak</file></files></update>");
    ScriptedAnswer slow;
    slow.Body = body;
    if (dripping) {
        slow.DripEveryMs = 2;
    } else {
        slow.HoldAfter = 1024 * 1024;
    }
    server.ServeAnswer(QStringLiteral("/files/update/big.pak"), slow);

    Installation install;
    install.AddSettledGame(server.Host());
    QDir(install.AppDir()).mkdir(QStringLiteral("data"));
    LauncherProcess launcher(install.AppDir());
    QVERIFY(launcher.Install(true));
    launcher.Environment().insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    launcher.Environment().insert(QStringLiteral("DISPLAY"), display.Display());
    QSignalSpy heldSpy(&server, &TestHttpServer::Held);

    QVERIFY(launcher.Start());
    const QString partial = PartialFile(install, body);
    // Bytes on the disk: there is something to keep.
    const qint64 before = dripping ? 64 : 1024 * 1024;
    QTRY_VERIFY2_WITH_TIMEOUT(QFileInfo(partial).size() >= before, launcher.Output().constData(),
                              60000);
    if (!dripping) {
        QVERIFY(heldSpy.count() > 0 || heldSpy.wait(60000));
    }

    QString why;
    QElapsedTimer sinceClose;
    sinceClose.start();
    QVERIFY2(CloseWindowOf(display.Display(), launcher.Pid(), &why), qPrintable(why));
    QVERIFY2(launcher.WaitForExit(ExitBoundMs), launcher.Output().constData());
    qInfo("from the close to the end of the process: %lld ms", sinceClose.elapsed());
    QCOMPARE(launcher.ExitCode(), 0);
    // Nothing the stop cut short is reported as a failure, and nothing was recorded.
    QVERIFY2(!launcher.Output().contains("Update failed"), launcher.Output().constData());
    QCOMPARE(Recorded(install), 33);
    QVERIFY(!QFile::exists(install.Path(QStringLiteral("data/big.pak"))));
    const QByteArray kept = ReadFile(partial);
    QVERIFY(kept.size() >= before);
    QVERIFY(kept.size() < body.size());
    QCOMPARE(kept, body.left(kept.size()));
    FolderLock free;
    QVERIFY(free.TryLock(install.AppDir()));
    free.Unlock();

    // The next start, on a good day, asks for the rest only.
    ScriptedAnswer whole;
    whole.Body = body;
    server.ServeAnswer(QStringLiteral("/files/update/big.pak"), whole);
    LauncherProcess again(install.AppDir());
    QVERIFY(again.Start());
    QVERIFY2(again.WaitForOutput("VRX sucessful updated!"), again.Output().constData());
    QCOMPARE(RangeAskedFor(server, "/files/update/big.pak"),
             QByteArray("bytes=") + QByteArray::number(kept.size()) + '-');
    QCOMPARE(ReadFile(install.Path(QStringLiteral("data/big.pak"))), body);
    QVERIFY(!QFile::exists(partial));
    QTRY_COMPARE(Recorded(install), 34);
}

QTEST_GUILESS_MAIN(TestExitDuringUpdate)
#include "test_exit_during_update.moc"
