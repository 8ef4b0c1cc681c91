// The launcher on a really full file system (a small tmpfs of its own): every write that does
// not fit fails as a whole, keeps the old bytes, says so and records nothing; and a body without
// end never takes the last of the space.
#include "core/LauncherError.h"
#include "core/LauncherState.h"
#include "download/HttpTransfer.h"
#include "game/ConfigFixups.h"
#include "net/HttpClient.h"
#include "platform/Folder.h"
#include "settings/IniFile.h"
#include "settings/LauncherSettings.h"
#include "support/FakeView.h"
#include "support/Installation.h"
#include "support/SmallDisk.h"
#include "support/StartupRun.h"
#include "support/TestFiles.h"
#include "support/TestHttpServer.h"
#include "support/WholePathDownload.h"

#include <QDir>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

using namespace vrx;
using namespace vrx::test;

namespace {

// Kept as qint64, so a product such as 80 * MiB (83886080) is worked out in 64 bits.
constexpr qint64 MiB = 1024 * 1024;

// Names directly in the folder, sorted so that two listings compare equal. Hidden and system
// entries count too, or a leftover file with a leading dot would go unnoticed.
QStringList Entries(const QString &folder) {
    return QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// Answers every request with a body that never ends, until the client goes.
class EndlessServer : public QObject {
public:
    explicit EndlessServer(bool chunked) : Chunked(chunked) {
        // Port 0 lets the system pick a free port; Host() reports the one it gave.
        Server.listen(QHostAddress::LocalHost, 0);
        connect(&Server, &QTcpServer::newConnection, this, [this] {
            // One signal may stand for several waiting connections, so the queue is emptied each
            // time.
            while (QTcpSocket *socket = Server.nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { Begin(socket); });
                // Each part the system takes from the queue makes room for more, so the body goes
                // on without a timer.
                connect(socket, &QTcpSocket::bytesWritten, socket,
                        [this, socket] { Pump(socket); });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }

    QString Host() const { return QStringLiteral("127.0.0.1:%1").arg(Server.serverPort()); }

private:
    void Begin(QTcpSocket *socket) {
        // A property never set reads as false, so the first complete request gets through and
        // later data on the same socket cannot start a second answer inside the body.
        if (!socket->readAll().contains("\r\n\r\n") || socket->property("answering").toBool()) {
            return;
        }
        socket->setProperty("answering", true);
        // Neither answer states a length. A chunked body ends with a chunk of size zero, the other
        // when the connection closes, and the server brings about neither.
        socket->write(Chunked ? "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                              : "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n");
        Pump(socket);
    }

    void Pump(QTcpSocket *socket) {
        static const QByteArray piece(256 * 1024, 'e');
        // Queues pieces until at least 512 KiB wait, which takes two from an empty queue, then
        // returns to the event loop. Without that bound the loop would fill memory for as long as
        // the client stayed connected.
        while (socket->state() == QAbstractSocket::ConnectedState &&
               socket->bytesToWrite() < 2 * piece.size()) {
            if (Chunked) {
                // The size line of a chunk is hexadecimal: 262144 bytes are announced as "40000".
                socket->write(QByteArray::number(piece.size(), 16) + "\r\n");
            }
            socket->write(piece);
            if (Chunked) {
                socket->write("\r\n");
            }
        }
    }

    QTcpServer Server;
    bool Chunked;
};

} // namespace

// Each test mounts a small disk of its own and is skipped, with the reason, where that cannot be
// done.
class TestFullDisk : public QObject {
    Q_OBJECT

private slots:
    void downloadBelowTheMarginFailsAndRecordsNothing();
    void settingsWriteOnAFullDisk();
    void fixupOnAFullDisk();
    void endlessBodyStopsAndGivesTheSpaceBack_data();
    void endlessBodyStopsAndGivesTheSpaceBack();
};

// A disk with a few MiB left: nothing more is downloaded onto it.
void TestFullDisk::downloadBelowTheMarginFailsAndRecordsNothing() {
    SmallDisk disk;
    // The whole disk is smaller than the 64 MiB that must stay free, so even a file of 4 KiB is
    // refused.
    if (!disk.Mount(8 * MiB)) {
        QSKIP(qPrintable(disk.Problem()));
    }
    TestHttpServer server;
    // Section 34 is newer than the recorded Update=33, so the start has something to download.
    server.Serve(QStringLiteral("/files/update/vrxupdate.xml"),
                 "<update><lastver>34</lastver><files ver='34'><file>data.pak</file></files>"
                 "</update>");
    server.Serve(QStringLiteral("/files/update/data.pak"), QByteArray(4096, 'n'));
    Installation install(disk.Path());
    install.AddStandInGame();
    WriteFile(install.Path(QStringLiteral("basevrx/vrxconfig.cfg")), "name player7\r\n");
    WriteFile(install.Path(QStringLiteral("basevrx/autoexec.cfg")), "aaa\r\n");
    install.WriteSettings(
        QStringLiteral("[LAUNCHER]\r\nPrimaryHost=%1\r\nUpdate=33\r\n").arg(server.Host()));
    WriteFile(install.Path(QStringLiteral("data.pak")), "old data");
    const QStringList before = Entries(install.AppDir());
    StartupRun run(install);
    run.Start();

    // Only the third and fourth lines are compared here. The fifth is read below with value(),
    // which gives an empty string for a short log, so the check fails and prints the log.
    QCOMPARE(run.View.Log.mid(2, 2),
             (QStringList{"Updates found! Download...", "Downloading: data.pak (4 Kb)"}));
    // What the file needs beside what is free, so the player knows how much room to make.
    QVERIFY2(QRegularExpression(
                 QStringLiteral("^Error: Error saving file\\. \\(Not enough free disk space: 4\\.0 "
                                "KiB needed, [0-9.]+ (bytes|KiB|MiB) free, 64\\.0 MiB must stay "
                                "free\\)$"))
                 .match(run.View.Log.value(4))
                 .hasMatch(),
             qPrintable(run.View.Log.join(u'\n')));
    QVERIFY(run.View.Log.contains(QStringLiteral("Update failed.")));
    QVERIFY(!run.View.Log.contains(QStringLiteral("VRX sucessful updated!")));
    QCOMPARE(ReadFile(install.Path(QStringLiteral("data.pak"))), QByteArray("old data"));
    // The same names as before the start: no partial file is left beside data.pak.
    QCOMPARE(Entries(install.AppDir()), before);
    // Still 33, since recording 34 would mark the failed section as done.
    QCOMPARE(IniFile(install.Path(QStringLiteral("basevrx/vrxsetup.ini")))
                 .ReadInteger(QStringLiteral("LAUNCHER"), QStringLiteral("Update"), 0),
             33);
}

void TestFullDisk::settingsWriteOnAFullDisk() {
    SmallDisk disk;
    if (!disk.Mount(MiB)) {
        QSKIP(qPrintable(disk.Problem()));
    }
    const QString appDir = disk.Path() + u'/';
    const QByteArray before = "[LAUNCHER]\r\nUpdate=33\r\nPrimaryHost=update.example.net\r\n";
    WriteFile(appDir + QStringLiteral("basevrx/vrxsetup.ini"), before);
    // The disk is filled only after the old file is written, as there would be no room for it
    // later.
    QVERIFY(disk.FillUp());
    LauncherSettings settings(appDir);

    QVERIFY_THROWS_EXCEPTION(LauncherError, settings.WriteUpdate(34));

    QCOMPARE(ReadFile(appDir + QStringLiteral("basevrx/vrxsetup.ini")), before);
    // The exact listing also catches a temporary file left by the failed write.
    QCOMPARE(Entries(appDir + QStringLiteral("basevrx")), QStringList{"vrxsetup.ini"});
}

void TestFullDisk::fixupOnAFullDisk() {
    SmallDisk disk;
    if (!disk.Mount(MiB)) {
        QSKIP(qPrintable(disk.Problem()));
    }
    const QString appDir = disk.Path() + u'/';
    const QByteArray before = "bind w +forward\nname player\n";
    WriteFile(appDir + QStringLiteral("basevrx/vrxconfig.cfg"), before);
    QVERIFY(disk.FillUp());
    FakeView view;
    ConfigFixups fixups(appDir, view);

    // Only the exception matters here, so the result is dropped on purpose.
    QVERIFY_THROWS_EXCEPTION(LauncherError, (void)fixups.CheckName());

    QCOMPARE(ReadFile(appDir + QStringLiteral("basevrx/vrxconfig.cfg")), before);
    QCOMPARE(Entries(appDir + QStringLiteral("basevrx")), QStringList{"vrxconfig.cfg"});
}

void TestFullDisk::endlessBodyStopsAndGivesTheSpaceBack_data() {
    QTest::addColumn<bool>("chunked");
    QTest::newRow("no length, ends never") << false;
    QTest::newRow("chunked for ever") << true;
}

// Of the 80 MiB, 64 must stay free, so at most about 16 MiB of the body can arrive before the
// transfer has to stop by itself. Both ways of sending a body without a known length must end
// alike.
void TestFullDisk::endlessBodyStopsAndGivesTheSpaceBack() {
    QFETCH(bool, chunked);
    SmallDisk disk;
    if (!disk.Mount(80 * MiB)) {
        QSKIP(qPrintable(disk.Problem()));
    }
    EndlessServer server(chunked);
    LauncherState state;
    state.AppDir = disk.Path() + u'/';
    state.UpdatePath = QStringLiteral("/files/update/");
    state.UpdateHost = server.Host();
    FakeView view;
    const std::unique_ptr<HttpClient> client = CreateHttpClient();
    HttpTransfer transfer(state.AppDir, view, *client);
    transfer.SetServer({state.UpdateHost, state.UpdatePath});
    // Measured before the download, to be compared to the byte afterwards.
    const qint64 freeBefore = disk.FreeBytes();

    QVERIFY(!test::DownloadFile(transfer, state.AppDir, QStringLiteral("endless.bin"),
                                state.AppDir + "endless.bin", false)
                 .Saved);

    // Its length unknown, the body needs more than came before the disk would have gone full.
    QVERIFY2(QRegularExpression(
                 QStringLiteral("^Error: Error saving file\\. \\(Not enough free disk space: more "
                                "than [0-9.]+ (KiB|MiB) needed, [0-9.]+ MiB free, 64\\.0 MiB must "
                                "stay free\\)$"))
                 .match(view.Log.constLast())
                 .hasMatch(),
             qPrintable(view.Log.join(u'\n')));
    // AppDir is the root of the disk, so an empty listing means that neither the file nor a
    // partial one remains.
    QCOMPARE(Entries(state.AppDir), QStringList());
    QCOMPARE(disk.FreeBytes(), freeBefore); // nothing of it is kept
}

// Runs with a QCoreApplication, so no display is needed. The moc file is included because the
// Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestFullDisk)
#include "test_full_disk.moc"
