// Manifests shaped to make the launcher spin or swell, at the largest size it accepts: each ends,
// with an error or with the pass applied; what they cost is measured by bench/manifest_bench.
#include "support/HostileManifests.h"
#include "support/Installation.h"
#include "support/StartupRun.h"
#include "support/TestFiles.h"
#include "support/TestHttpServer.h"

#include <QtTest>

using namespace vrx;
using namespace vrx::test;

class TestHostileManifests : public QObject {
    Q_OBJECT

private slots:
    void endsWithAnErrorOrAnAppliedPass_data() {
        QTest::addColumn<QByteArray>("manifest");
        QTest::addColumn<QString>("ending"); // the error box's text, or the last log line
        const QList<HostileManifest> manifests = HostileManifests();
        QTest::newRow("deep nesting")
            << manifests[0].Body
            << "Invalid XML: elements nested deeper than 16 levels (line 1, column 111)";
        QTest::newRow("failing actions") << manifests[1].Body << "Update failed.";
        QTest::newRow("one huge text node")
            << manifests[2].Body << "Invalid XML: a part longer than 65536 bytes at byte 66";
    }

    void endsWithAnErrorOrAnAppliedPass() {
        QFETCH(QByteArray, manifest);
        QFETCH(QString, ending);
        if (UnderWine() && QTest::currentDataTag() == QLatin1String("failing actions")) {
            QSKIP("half a million failing actions, each a few of Wine's slow system calls, take "
                  "longer than a test function may under Wine");
        }
        QCOMPARE(manifest.size() / (1024 * 1024), 15); // just below the largest accepted
        TestHttpServer server;
        server.Serve(QStringLiteral("/files/update/vrxupdate.xml"), manifest);
        Installation install;
        install.AddStandInGame();
        install.AddBaseFolder();
        install.WriteSettings(
            QStringLiteral("[LAUNCHER]\r\nPrimaryHost=%1\r\nUpdate=33\r\n").arg(server.Host()));
        StartupRun run(install);
        run.Start();

        if (ending.startsWith(QLatin1String("Invalid XML"))) {
            QVERIFY2(run.View.Errors == QStringList{ending},
                     qPrintable((run.View.Errors + run.View.Log).join(u'\n').left(2000)));
        } else {
            QVERIFY2(run.View.Log.constLast().endsWith(ending),
                     qPrintable(run.View.Log.constLast().left(200)));
            QVERIFY(run.View.ButtonEnabled);
            QVERIFY(run.View.TimerArmed);
        }
    }
};

QTEST_GUILESS_MAIN(TestHostileManifests)
#include "test_hostile_manifests.moc"
