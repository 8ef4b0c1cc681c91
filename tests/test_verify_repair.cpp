// The repair of +verify on both systems (the nginx test, which also plants links and FIFOs,
// runs on Linux only): a changed file, a missing one, one whose folder is missing and a folder
// where a file belongs are brought back to the inventory's bytes, each fetched once, and the
// intact files are never asked for.
#include "manifest/Inventory.h"
#include "support/Installation.h"
#include "support/Signing.h"
#include "support/StartupRun.h"
#include "support/TestFiles.h"
#include "support/TestHttpServer.h"
#include "support/TestPublisher.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QtTest>

#include <map>

using namespace vrx;
using namespace vrx::test;

namespace {

// A release of a few files with its signed inventory, served, and an installation of it at
// that release holding every file as released except those in the folder "new".
struct Release {
    Release();

    std::map<QString, QByteArray> Files;
    TestHttpServer Server;
    TestPublisher Publisher;
    Installation Install;
    bool Published = false;
};

Release::Release() {
    for (int i = 0; i < 12; ++i) {
        QByteArray body(20000 + 1000 * i, char('a' + i));
        body[i] = 'x';
        Files[QStringLiteral("%1/f%2.dat").arg(i % 2 ? "maps" : "basevrx").arg(i)] = body;
    }
    Files[QStringLiteral("new/deep/n.dat")] = QByteArray(3000, 'n');
    QList<InventoryFile> listed;
    for (const auto &[path, body] : Files) {
        Server.Serve(QStringLiteral("/files/update/36/") + path, body);
        listed.append({QCryptographicHash::hash(body, QCryptographicHash::Sha256),
                       qint64(body.size()), "36/" + path.toUtf8(), path.toUtf8()});
    }
    const Result<QByteArray> inventory = WriteInventory(listed);
    if (!inventory) {
        return;
    }
    Published = true;
    Server.Serve(QStringLiteral("/files/update/36/vrxinventory.txt"), *inventory);
    Publisher.ServeManifest(Server, "<update expires='2999-12-31T00:00:00Z'><lastver>36</lastver>"
                                    "<inventory ver='36' url='36/' " +
                                        FileFactsAttributes(*inventory) +
                                        ">vrxinventory.txt</inventory></update>");
    Install.AddSettledGame(Server.Host());
    Install.WriteSettings(
        QStringLiteral("[LAUNCHER]\r\nPrimaryHost=%1\r\nUpdate=36\r\nAutoStart=0\r\n")
            .arg(Server.Host()) +
        Publisher.KeySetting());
    for (const auto &[path, body] : Files) {
        if (!path.startsWith(QStringLiteral("new/"))) {
            WriteFile(Install.Path(path), body);
        }
    }
}

} // namespace

class TestVerifyRepair : public QObject {
    Q_OBJECT

private slots:
    void damagedFilesAreFetchedAgain();
    void exitDuringAVerifyEndsTheLauncherOnceItUnwinds();
};

void TestVerifyRepair::damagedFilesAreFetchedAgain() {
    Release release;
    QVERIFY(release.Published);
    std::map<QString, QByteArray> &files = release.Files;
    Installation &install = release.Install;
    const QString changed = QStringLiteral("maps/f3.dat");
    const QString missing = QStringLiteral("basevrx/f4.dat");
    const QString folder = QStringLiteral("maps/f5.dat");
    const QString missingFolder = QStringLiteral("new/deep/n.dat");
    QByteArray bytes = files[changed];
    bytes[100] = 'y';
    WriteFile(install.Path(changed), bytes);
    QVERIFY(QFile::remove(install.Path(missing)));
    QVERIFY(QFile::remove(install.Path(folder)));
    WriteFile(install.Path(folder + QStringLiteral("/inner/left.txt")), "inside the folder");
    const QStringList damaged{changed, missing, folder, missingFolder};
    qint64 damagedSize = 0;
    for (const QString &path : damaged) {
        damagedSize += files[path].size();
    }

    StartupRun run(install, QStringList{QStringLiteral("+verify"), QStringLiteral("-x")});
    run.Start();
    const QString log = run.View.Log.join(u'\n');
    QVERIFY2(log.contains(QStringLiteral("Verified %1 files: 4 damaged, %2 KiB to fetch.")
                              .arg(files.size())
                              .arg(QString::number(damagedSize / 1024.0, 'f', 1))),
             qPrintable(log));
    QVERIFY2(log.endsWith(QStringLiteral("Repaired 4 files.")), qPrintable(log));
    for (const auto &[path, body] : files) {
        QVERIFY2(QFileInfo(install.Path(path)).isFile(), qPrintable(path));
        QVERIFY2(ReadFile(install.Path(path)) == body, qPrintable(path));
        const int asked = release.Server.RequestCount("/files/update/36/" + path.toUtf8());
        QCOMPARE(asked, damaged.contains(path) ? 1 : 0);
    }
    QCOMPARE(run.State.GameArgs, QStringLiteral(" -x"));
}

void TestVerifyRepair::exitDuringAVerifyEndsTheLauncherOnceItUnwinds() {
    Release release;
    QVERIFY(release.Published);
    Installation &install = release.Install;
    TestHttpServer &server = release.Server;
    const QString first = QStringLiteral("basevrx/f0.dat");
    const QString second = QStringLiteral("maps/f1.dat");
    WriteFile(install.Path(first), "damaged");
    WriteFile(install.Path(second), "damaged too");
    ScriptedAnswer held;
    held.Body = release.Files[first];
    held.HoldAfter = 1000;
    server.ServeAnswer(QStringLiteral("/files/update/36/") + first, held);

    StartupRun run(install);
    run.Start();
    QCOMPARE(run.Quits, 0);
    int quitsWhenClosed = -1;
    connect(&server, &TestHttpServer::Held, this, [&] {
        run.Logic.Exit(); // the player closes the launcher while the first file is on its way
        quitsWhenClosed = run.Quits;
    });
    run.Logic.VerifyGameFiles(); // as the menu item calls it
    server.Release(QStringLiteral("/files/update/36/") + first);
    // The end waited for the verify to unwind, which fetched nothing more.
    QCOMPARE(quitsWhenClosed, 0);
    QCOMPARE(run.Quits, 1);
    QCOMPARE(server.RequestCount("/files/update/36/" + second.toUtf8()), 0);
    const QString log = run.View.Log.join(u'\n');
    QVERIFY2(!log.contains(QStringLiteral("Repaired")), qPrintable(log));
    QCOMPARE(ReadFile(install.Path(second)), QByteArray("damaged too"));
}

QTEST_GUILESS_MAIN(TestVerifyRepair)
#include "test_verify_repair.moc"
