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

class TestVerifyRepair : public QObject {
    Q_OBJECT

private slots:
    void damagedFilesAreFetchedAgain();
};

void TestVerifyRepair::damagedFilesAreFetchedAgain() {
    std::map<QString, QByteArray> files;
    for (int i = 0; i < 12; ++i) {
        QByteArray body(20000 + 1000 * i, char('a' + i));
        body[i] = 'x';
        files[QStringLiteral("%1/f%2.dat").arg(i % 2 ? "maps" : "basevrx").arg(i)] = body;
    }
    files[QStringLiteral("new/deep/n.dat")] = QByteArray(3000, 'n');

    TestHttpServer server;
    TestPublisher publisher;
    QList<InventoryFile> listed;
    for (const auto &[path, body] : files) {
        server.Serve(QStringLiteral("/files/update/36/") + path, body);
        listed.append({QCryptographicHash::hash(body, QCryptographicHash::Sha256),
                       qint64(body.size()), "36/" + path.toUtf8(), path.toUtf8()});
    }
    const Result<QByteArray> inventory = WriteInventory(listed);
    QVERIFY(inventory.Ok());
    server.Serve(QStringLiteral("/files/update/36/vrxinventory.txt"), *inventory);
    publisher.ServeManifest(server, "<update expires='2999-12-31T00:00:00Z'><lastver>36</lastver>"
                                    "<inventory ver='36' url='36/' " +
                                        FileFactsAttributes(*inventory) +
                                        ">vrxinventory.txt</inventory></update>");

    Installation install;
    install.AddSettledGame(server.Host());
    install.WriteSettings(
        QStringLiteral("[LAUNCHER]\r\nPrimaryHost=%1\r\nUpdate=36\r\nAutoStart=0\r\n")
            .arg(server.Host()) +
        publisher.KeySetting());
    for (const auto &[path, body] : files) {
        if (!path.startsWith(QStringLiteral("new/"))) {
            WriteFile(install.Path(path), body);
        }
    }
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
        const int asked = server.RequestCount("/files/update/36/" + path.toUtf8());
        QCOMPARE(asked, damaged.contains(path) ? 1 : 0);
    }
    QCOMPARE(run.State.GameArgs, QStringLiteral(" -x"));
}

QTEST_GUILESS_MAIN(TestVerifyRepair)
#include "test_verify_repair.moc"
