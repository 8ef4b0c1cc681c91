#include "core/LauncherState.h"
#include "download/HttpTransfer.h"
#include "net/HttpClient.h"
#include "support/FakeView.h"
#include "support/PythonHttpServer.h"
#include "support/TestFiles.h"
#include "support/TestHttpServer.h"
#include "support/TransferRig.h"

#include <QDir>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <memory>

using vrx::test::FakeView;
using vrx::test::ReadFile;
using vrx::test::ScriptedAnswer;
using vrx::test::TestHttpServer;
using vrx::test::WriteFile;

Q_DECLARE_METATYPE(vrx::test::ScriptedAnswer)

namespace {

const QString UpdatePath = QStringLiteral("/files/update/");
const QByteArray OldContent = QByteArrayLiteral("old content of the installed file");
constexpr int StallSeconds = 1;
constexpr int UsualStallSeconds = 30; // the launcher's own default

// The stall tests give up after a short stall; the others keep the launcher's own limit, since
// on a busy machine a second without a byte is the machine, not the server.
struct Rig : vrx::test::TransferRig {
    Rig(const QString &appDir, const QString &updateHost, int stallSeconds = 0)
        : vrx::test::TransferRig(appDir, updateHost) {
        if (stallSeconds > 0) {
            Client->SetStallTimeout(stallSeconds);
        }
    }
};

QByteArray Content(qsizetype size) {
    QByteArray content(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i) {
        content[i] = char('a' + i % 26);
    }
    return content;
}

ScriptedAnswer Answer(const QByteArray &body) {
    ScriptedAnswer answer;
    answer.Body = body;
    return answer;
}

ScriptedAnswer WithHeaders(const QByteArray &body, int count, qsizetype valueSize,
                           const QByteArray &name = "X-Filler") {
    ScriptedAnswer answer = Answer(body);
    for (int i = 0; i < count; ++i) {
        answer.Headers.append(qMakePair(name + QByteArray::number(i), QByteArray(valueSize, 'v')));
    }
    return answer;
}

QStringList Entries(const QString &folder) {
    return QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// Counts the turns of the event loop that a window would get while a transfer waits.
class Heartbeat {
public:
    Heartbeat() {
        QObject::connect(&Timer, &QTimer::timeout, &Timer, [this] { ++Beats; });
        Timer.start(10);
    }
    int Beats = 0;

private:
    QTimer Timer;
};

} // namespace

class TestTransferEngine : public QObject {
    Q_OBJECT

private slots:
    void init() { QVERIFY(Dir->isValid()); }
    void cleanup() {
        Dir.reset(new QTemporaryDir);
        qunsetenv("http_proxy");
        qunsetenv("no_proxy");
    }

    // ---- stalls ---------------------------------------------------------------------------

    void stalledServerEndsInTheFailurePath_data() {
        QTest::addColumn<ScriptedAnswer>("answer");
        QTest::addColumn<bool>("headersSent");

        const QByteArray body = Content(8000);
        ScriptedAnswer beforeHeaders = Answer(body);
        beforeHeaders.HoldBeforeHeaders = true;
        ScriptedAnswer afterHeaders = Answer(body);
        afterHeaders.HoldAfter = 0;
        ScriptedAnswer midBody = Answer(body);
        midBody.HoldAfter = 3000;
        QTest::newRow("before the headers") << beforeHeaders << false;
        QTest::newRow("after the headers") << afterHeaders << true;
        QTest::newRow("in the middle of the body") << midBody << true;
    }

    void stalledServerEndsInTheFailurePath() {
        QFETCH(ScriptedAnswer, answer);
        QFETCH(bool, headersSent);

        TestHttpServer server;
        server.ServeAnswer(UpdatePath + QStringLiteral("game.pak"), answer);
        server.Serve(UpdatePath + QStringLiteral("next.pak"), "next file");
        Rig rig(AppDir(), server.Host(), StallSeconds);
        WriteFile(AppDir() + QStringLiteral("game.pak"), OldContent);
        const QStringList before = Entries(AppDir());
        QElapsedTimer sinceHeld;
        QObject::connect(&server, &TestHttpServer::Held, &server, [&] { sinceHeld.start(); });
        Heartbeat heartbeat;
        QElapsedTimer sinceCall;
        sinceCall.start();

        const vrx::DownloadOutcome outcome =
            rig.DownloadFile(QStringLiteral("game.pak"), AppDir() + QStringLiteral("game.pak"),
                             false, QStringLiteral("game.pak"));

        const qint64 waited = sinceCall.elapsed();
        QVERIFY(!outcome.Saved);
        QVERIFY(sinceHeld.isValid());
        const QStringList expectedStart =
            headersSent ? QStringList{"Downloading: game.pak (8 Kb)"} : QStringList();
        QCOMPARE(rig.View.Log.mid(0, rig.View.Log.size() - 1), expectedStart);
        QVERIFY2(rig.View.Log.constLast().startsWith("Error: Update server not available. (") &&
                     rig.View.Log.constLast().contains("nothing received for 1000 ms"),
                 qPrintable(rig.View.Log.constLast()));
        QVERIFY(rig.View.ButtonEnabled);
        QCOMPARE(rig.View.ProgressHistory.isEmpty(), !headersSent);
        QCOMPARE(Entries(AppDir()), before);
        QCOMPARE(ReadFile(AppDir() + QStringLiteral("game.pak")), OldContent);
        // The clock starts again with every byte, and gives up only after a whole quiet limit;
        // the default limit would have kept the test waiting far longer.
        QVERIFY2(waited >= StallSeconds * 1000 && waited < 30 * 1000,
                 qPrintable(QString::number(waited)));
        if (headersSent) {
            QVERIFY(sinceHeld.elapsed() >= StallSeconds * 1000);
        }
        QVERIFY2(heartbeat.Beats >= 2, qPrintable(QString::number(heartbeat.Beats)));

        // The client is ready for the next transfer at once (under the usual limit: this one
        // must not stall).
        rig.Client->SetStallTimeout(UsualStallSeconds);
        QVERIFY(rig.DownloadFile(QStringLiteral("next.pak"), AppDir() + QStringLiteral("next.pak"),
                                 true)
                    .Saved);
        QCOMPARE(ReadFile(AppDir() + QStringLiteral("next.pak")), QByteArray("next file"));
    }

    void serverReleasedBeforeTheLimitCompletes() {
        TestHttpServer server;
        ScriptedAnswer held = Answer(Content(5000));
        held.HoldAfter = 1000;
        server.ServeAnswer(UpdatePath + QStringLiteral("game.pak"), held);
        QObject::connect(&server, &TestHttpServer::Held, &server,
                         [&](const QString &path) { server.Release(path); });
        Rig rig(AppDir(), server.Host());

        QVERIFY(rig.DownloadFile(QStringLiteral("game.pak"), AppDir() + QStringLiteral("game.pak"),
                                 true)
                    .Saved);

        QCOMPARE(ReadFile(AppDir() + QStringLiteral("game.pak")), Content(5000));
    }

    // ---- header section -------------------------------------------------------------------

    void headerSectionRules_data() {
        QTest::addColumn<ScriptedAnswer>("answer");
        QTest::addColumn<QString>("reason"); // empty: the file is saved

        const QByteArray body = Content(3000);
        ScriptedAnswer conflicting = Answer(body);
        conflicting.Headers.append(qMakePair(QByteArray("Content-Length"), QByteArray("2999")));
        ScriptedAnswer repeated = Answer(body);
        repeated.Headers.append(qMakePair(QByteArray("Content-Length"), QByteArray("3000")));
        ScriptedAnswer listed = Answer(body);
        listed.DeclareLength = false;
        listed.Headers.append(qMakePair(QByteArray("Content-Length"), QByteArray("3000, 2000")));
        ScriptedAnswer invalid = Answer(body);
        invalid.DeclareLength = false;
        invalid.Headers.append(qMakePair(QByteArray("Content-Length"), QByteArray("3000x")));

        QTest::newRow("conflicting Content-Length")
            << conflicting << "conflicting lengths (Content-Length 3000 and 2999)";
        QTest::newRow("conflicting values in one Content-Length")
            << listed << "conflicting lengths (Content-Length 3000 and 2000)";
        QTest::newRow("Content-Length not a number") << invalid << "invalid length";
        QTest::newRow("the same Content-Length twice") << repeated << "";
        QTest::newRow("header section over 64 KiB")
            << WithHeaders(body, 70, 1000) << "header section is larger than 65536 bytes";
        QTest::newRow("header section under 64 KiB") << WithHeaders(body, 60, 1000) << "";
    }

    void headerSectionRules() {
        QFETCH(ScriptedAnswer, answer);
        QFETCH(QString, reason);

        TestHttpServer server;
        server.ServeAnswer(UpdatePath + QStringLiteral("game.pak"), answer);
        Rig rig(AppDir(), server.Host());
        WriteFile(AppDir() + QStringLiteral("game.pak"), OldContent);

        const vrx::DownloadOutcome outcome = rig.DownloadFile(
            QStringLiteral("game.pak"), AppDir() + QStringLiteral("game.pak"), true);

        QCOMPARE(outcome.Saved, reason.isEmpty());
        QCOMPARE(Entries(AppDir()), QStringList{"game.pak"});
        if (reason.isEmpty()) {
            QVERIFY(rig.View.Log.isEmpty());
            QCOMPARE(ReadFile(AppDir() + QStringLiteral("game.pak")), answer.Body);
        } else {
            QCOMPARE(rig.View.Log.size(), 1);
            QVERIFY2(rig.View.Log[0].startsWith("Error: Update server not available. (") &&
                         rig.View.Log[0].contains(reason),
                     qPrintable(rig.View.Log[0]));
            QCOMPARE(ReadFile(AppDir() + QStringLiteral("game.pak")), OldContent);
        }
    }

    // ---- ranges ---------------------------------------------------------------------------

    void rangeRequests_data() {
        QTest::addColumn<bool>("honoured");
        QTest::addColumn<qint64>("from");
        QTest::addColumn<int>("status");
        QTest::addColumn<qint64>("rangeStart");

        QTest::newRow("range honoured") << true << qint64(1234) << 206 << qint64(1234);
        QTest::newRow("range ignored") << false << qint64(1234) << 200 << qint64(-1);
        QTest::newRow("from zero") << true << qint64(0) << 206 << qint64(0);
        QTest::newRow("no range") << true << qint64(-1) << 200 << qint64(-1);
    }

    void rangeRequests() {
        QFETCH(bool, honoured);
        QFETCH(qint64, from);
        QFETCH(int, status);
        QFETCH(qint64, rangeStart);

        const QByteArray content = Content(10000);
        TestHttpServer server;
        ScriptedAnswer answer = Answer(content);
        answer.IgnoreRange = !honoured;
        server.ServeAnswer(UpdatePath + QStringLiteral("big.pak"), answer);
        const std::unique_ptr<vrx::HttpClient> client = vrx::CreateHttpClient();
        QByteArray body;
        qint64 begunWith = -2;
        vrx::HttpGetHandlers handlers;
        handlers.Begin = [&](int, qint64 declaredSize, const vrx::ContentRange &) {
            begunWith = declaredSize;
            return true;
        };
        handlers.Data = [&](QByteArrayView piece) {
            body.append(piece);
            return true;
        };
        vrx::HttpGetRequest request;
        request.Address = "http://" + server.Host() + UpdatePath + QStringLiteral("big.pak");
        request.RangeFrom = from;

        const vrx::HttpGetResult result = client->Get(request, handlers);

        QVERIFY(result.Exchange.Ok());
        QCOMPARE(result.Status, status);
        QCOMPARE(result.RangeStart, rangeStart);
        const QByteArray expected = status == 206 ? content.mid(from) : content;
        QVERIFY(body == expected);
        QCOMPARE(result.BodySize, qint64(expected.size()));
        QCOMPARE(result.DeclaredSize, qint64(expected.size()));
        QCOMPARE(begunWith, qint64(expected.size()));
        QCOMPARE(server.Requests().size(), 1);
        QCOMPARE(server.Requests()[0].Header("Range"),
                 from >= 0 ? "bytes=" + QByteArray::number(from) + '-' : QByteArray());
    }

    // Requests started beside the others reuse the easy handles of finished ones: nothing of
    // an earlier request (its range, its receiver) reaches the next one.
    void startedRequestsCarryNothingOver() {
        const QByteArray content = Content(10000);
        TestHttpServer server;
        server.SetKeepAlive(true);
        ScriptedAnswer answer = Answer(content);
        server.ServeAnswer(UpdatePath + QStringLiteral("big.pak"), answer);
        const std::unique_ptr<vrx::HttpClient> client = vrx::CreateHttpClient();
        const QString address = "http://" + server.Host() + UpdatePath + QStringLiteral("big.pak");

        for (const qint64 from : {qint64(1234), qint64(-1), qint64(5000), qint64(-1)}) {
            QByteArray body;
            vrx::HttpGetHandlers handlers;
            handlers.Data = [&body](QByteArrayView piece) {
                body.append(piece);
                return true;
            };
            vrx::HttpGetRequest request;
            request.Address = address;
            request.RangeFrom = from;
            const std::unique_ptr<vrx::PendingGet> get = client->Start(request, handlers);
            const vrx::HttpGetResult result = get->Wait();

            QVERIFY(result.Exchange.Ok());
            QVERIFY(body == (from >= 0 ? content.mid(from) : content));
            QCOMPARE(server.Requests().last().Header("Range"),
                     from >= 0 ? "bytes=" + QByteArray::number(from) + '-' : QByteArray());
        }
        QCOMPARE(server.Requests().size(), 4);
    }

    void receiverStopsTheTransferAtOnce_data() {
        QTest::addColumn<bool>("atBegin"); // false: at the first piece of the body
        QTest::newRow("at the headers") << true;
        QTest::newRow("at the first piece") << false;
    }

    void receiverStopsTheTransferAtOnce() {
        QFETCH(bool, atBegin);

        TestHttpServer server;
        server.Serve(UpdatePath + QStringLiteral("big.pak"), Content(4 * 1024 * 1024));
        server.Serve(UpdatePath + QStringLiteral("next.pak"), "next");
        const std::unique_ptr<vrx::HttpClient> client = vrx::CreateHttpClient();
        int pieces = 0;
        int ends = 0;
        vrx::HttpGetHandlers handlers;
        handlers.Begin = [&](int, qint64, const vrx::ContentRange &) { return !atBegin; };
        handlers.Data = [&](QByteArrayView) {
            ++pieces;
            return false;
        };
        handlers.End = [&] { ++ends; };
        const QString base = "http://" + server.Host() + UpdatePath;

        const vrx::HttpGetResult stopped = client->Get({base + "big.pak"}, handlers);

        QVERIFY(stopped.StoppedByReceiver);
        QVERIFY(stopped.Exchange.Ok());
        QCOMPARE(stopped.Status, 200);
        QCOMPARE(pieces, atBegin ? 0 : 1);
        QCOMPARE(ends, 1);
        const vrx::HttpGetResult next = client->Get({base + "next.pak"}, {});
        QVERIFY(next.Exchange.Ok());
        QCOMPARE(next.BodySize, qint64(4));
    }

    // ---- connections ----------------------------------------------------------------------

    void oneConnectionForManyFiles() {
        TestHttpServer server;
        server.SetKeepAlive(true);
        for (int i = 0; i < 20; ++i) {
            server.Serve(UpdatePath + QStringLiteral("f%1.dat").arg(i), Content(100 + i));
        }
        Rig rig(AppDir(), server.Host());

        for (int i = 0; i < 20; ++i) {
            const QString name = QStringLiteral("f%1.dat").arg(i);
            QVERIFY(rig.DownloadFile(name, AppDir() + name, true).Saved);
            QCOMPARE(ReadFile(AppDir() + name), Content(100 + i));
        }

        QCOMPARE(server.Requests().size(), 20);
        QCOMPARE(server.ConnectionCount(), 1);
    }

    void proxyFromTheEnvironment_data() {
        QTest::addColumn<bool>("bypassed"); // the update host is listed in no_proxy
        QTest::newRow("through http_proxy") << false;
        QTest::newRow("no_proxy goes direct") << true;
    }

    void proxyFromTheEnvironment() {
        QFETCH(bool, bypassed);

        TestHttpServer origin;
        TestHttpServer proxy;
        const QString address = "http://" + origin.Host() + UpdatePath + QStringLiteral("a.bin");
        origin.Serve(UpdatePath + QStringLiteral("a.bin"), "from the origin");
        proxy.Serve(address, "from the proxy");
        qputenv("http_proxy", ("http://" + proxy.Host()).toUtf8());
        if (bypassed) {
            qputenv("no_proxy", "127.0.0.1");
        }
        Rig rig(AppDir(), origin.Host());

        QVERIFY(rig.DownloadFile(QStringLiteral("a.bin"), AppDir() + "a.bin", true).Saved);

        QCOMPARE(ReadFile(AppDir() + "a.bin"),
                 bypassed ? QByteArray("from the origin") : QByteArray("from the proxy"));
        QCOMPARE(proxy.Requests().size(), bypassed ? 0 : 1);
        QCOMPARE(origin.Requests().size(), bypassed ? 1 : 0);
        if (!bypassed) {
            QCOMPARE(proxy.Requests()[0].Target, address.toUtf8());
        }
    }

private:
    QString AppDir() const { return Dir->path() + QStringLiteral("/"); }

    std::unique_ptr<QTemporaryDir> Dir = std::make_unique<QTemporaryDir>();
};

QTEST_GUILESS_MAIN(TestTransferEngine)
#include "test_transferengine.moc"
