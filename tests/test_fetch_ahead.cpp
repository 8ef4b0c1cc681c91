// Files fetched ahead of their turn: the section's actions still take effect one after the
// other, in document order, and what was fetched ahead is put in place only at its turn, in the
// folder it was fetched for.
#include "core/LauncherState.h"
#include "download/HttpTransfer.h"
#include "manifest/ManifestReader.h"
#include "net/HttpClient.h"
#include "support/FakeView.h"
#include "support/SmallDisk.h"
#include "support/TestFiles.h"
#include "support/TestHttpServer.h"
#include "update/UpdateActions.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <memory>

using vrx::test::FakeView;
using vrx::test::MakeLink;
using vrx::test::NoFolderLinks;
using vrx::test::ReadFile;
using vrx::test::ScriptedAnswer;
using vrx::test::TestHttpServer;
using vrx::test::WriteFile;

namespace {

const QString UpdatePath = QStringLiteral("/files/update/");

QByteArray BodyOf(int index) {
    return QByteArray("body of file ") + QByteArray::number(index) + QByteArray(3000, 'x');
}

QString NameOf(int index) {
    return QStringLiteral("f%1.dat").arg(index);
}

// The launcher's client, with a short stall limit for the one file that is meant to stall.
// Every other answer comes whenever a busy machine gets to it and is waited for as the launcher
// waits; a second without a byte there is a slow test machine, not a stalled server.
class StallsOnlyFor : public vrx::HttpClient {
public:
    StallsOnlyFor(vrx::HttpClient &client, QString name, int seconds)
        : Client(client), Name(std::move(name)), Seconds(seconds) {}

    vrx::HttpGetResult Get(const vrx::HttpGetRequest &request,
                           const vrx::HttpGetHandlers &handlers) override {
        Limit(request);
        return Client.Get(request, handlers);
    }
    std::unique_ptr<vrx::PendingGet> Start(const vrx::HttpGetRequest &request,
                                           const vrx::HttpGetHandlers &handlers) override {
        Limit(request);
        return Client.Start(request, handlers);
    }
    void SetStallTimeout(int seconds) override { Client.SetStallTimeout(seconds); }
    void StopAll() override { Client.StopAll(); }

private:
    // The limit is taken when a transfer starts.
    void Limit(const vrx::HttpGetRequest &request) {
        Client.SetStallTimeout(request.Address.endsWith(u'/' + Name) ? Seconds : Usual);
    }

    static constexpr int Usual = 30;
    vrx::HttpClient &Client;
    const QString Name;
    const int Seconds;
};

} // namespace

class TestFetchAhead : public QObject {
    Q_OBJECT

private slots:
    void init() {
        Root = std::make_unique<QTemporaryDir>();
        QVERIFY(Root->isValid());
        Base = Root->filePath(QStringLiteral("install")) + u'/';
        Outside = Root->filePath(QStringLiteral("outside")) + u'/';
        QVERIFY(QDir().mkpath(Base));
        QVERIFY(QDir().mkpath(Outside));
        View = std::make_unique<FakeView>();
        State = std::make_unique<vrx::LauncherState>();
        State->AppDir = Base;
        State->UpdatePath = UpdatePath;
        Server = std::make_unique<TestHttpServer>();
        Server->SetKeepAlive(true);
        State->UpdateHost = Server->Host();
        Client = vrx::CreateHttpClient();
        Transfer = std::make_unique<vrx::HttpTransfer>(Base, *View, *Client);
        Transfer->SetServer({State->UpdateHost, State->UpdatePath});
        Actions = std::make_unique<vrx::UpdateActions>(*View, *Transfer, Base);
    }

    void cleanup() {
        Actions.reset();
        Transfer.reset();
        Client.reset();
        Server.reset();
        Root.reset();
    }

    // The first failure ends what was fetched ahead: every transfer still running is cancelled
    // and no body fetched before the failure is put in place. The actions after it run one at a
    // time, each file fetched afresh at its own turn.
    void failureInTheMiddleCommitsNothingFetchedAhead_data() {
        QTest::addColumn<QString>("failure");
        QTest::addColumn<bool>("digests");
        QTest::newRow("404") << "404" << false;
        QTest::newRow("404, digests") << "404" << true;
        QTest::newRow("digest mismatch") << "mismatch" << true;
        QTest::newRow("stall") << "stall" << false;
        QTest::newRow("stall, digests") << "stall" << true;
    }
    void failureInTheMiddleCommitsNothingFetchedAhead() {
        QFETCH(QString, failure);
        QFETCH(bool, digests);
        constexpr int Count = 8;
        constexpr int Failing = 3;
        constexpr int Later = 4; // fetched ahead while the failing one waits
        constexpr int Before = Failing - 1;
        for (int i = 0; i < Count; ++i) {
            ScriptedAnswer answer;
            answer.Body = BodyOf(i);
            if (i == Failing) {
                answer.HoldBeforeHeaders = true;
                if (failure == QLatin1String("404")) {
                    answer.Status = 404;
                } else if (failure == QLatin1String("mismatch")) {
                    answer.Body = "not what the manifest says";
                }
            }
            answer.HoldBeforeHeaders = answer.HoldBeforeHeaders || i == Later || i == Before;
            Server->ServeAnswer(UpdatePath + NameOf(i), answer);
        }
        // Only the stalling answer is given up on soon; it may stall before or after the later
        // file is asked for, since its turn comes only after the file before it is in.
        StallsOnlyFor client(*Client, NameOf(Failing), failure == QLatin1String("stall") ? 1 : 30);
        vrx::HttpTransfer transfer(Base, *View, client);
        transfer.SetServer({State->UpdateHost, State->UpdatePath});
        vrx::UpdateActions actions(*View, transfer, Base);
        // The file before the failing one, and so the failing one's turn, goes on only once the
        // later file is on its way as well; the failing answer too, unless it stalls; the later
        // file, whenever it is asked for.
        bool laterAsked = false;
        bool beforeHeld = false;
        bool failingHeld = false;
        connect(Server.get(), &TestHttpServer::Held, this, [&](const QString &path) {
            if (path == UpdatePath + NameOf(Later)) {
                laterAsked = true;
                Server->Release(path);
            } else if (path == UpdatePath + NameOf(Before)) {
                beforeHeld = true;
            } else {
                failingHeld = true;
            }
            if (laterAsked && beforeHeld) {
                Server->Release(UpdatePath + NameOf(Before));
            }
            if (laterAsked && failingHeld && failure != QLatin1String("stall")) {
                Server->Release(UpdatePath + NameOf(Failing));
            }
        });
        Apply(actions, Section(Count, digests));

        QVERIFY(Outcome.Failed);
        QCOMPARE(View->Log.count(QStringLiteral("Update failed.")), 1);
        const qsizetype failed = View->Log.indexOf(QStringLiteral("Update failed."));
        for (int i = 0; i < Count; ++i) {
            if (i != Failing) { // a stalled or wrong answer announces itself otherwise
                const qsizetype shown = View->Log.indexOf(Downloading(i));
                QVERIFY2(shown >= 0, qPrintable(View->Log.join(u'\n')));
                QCOMPARE(shown < failed, i < Failing);
            }
            QCOMPARE(ReadFile(Base + NameOf(i)), i == Failing ? QByteArray() : BodyOf(i));
        }
        // The later file was fetched ahead, dropped, and fetched again at its turn.
        QCOMPARE(RequestsFor(NameOf(Later)), 2);
        // Staged bodies go with the failure; only one a digest vouches for may stay, to be
        // resumed.
        for (const QString &entry : QDir(Base).entryList(QDir::AllEntries | QDir::Hidden |
                                                         QDir::System | QDir::NoDotAndDotDot)) {
            if (entry.startsWith(QLatin1String(".vrx-"))) {
                QVERIFY2(digests && entry.endsWith(QLatin1String(".part")), qPrintable(entry));
            } else {
                QVERIFY2(entry.startsWith(u'f'), qPrintable(entry));
            }
        }
    }

    // Whatever order the answers arrive in, the log and the folders change in document order.
    void logFollowsTheDocument() {
        for (int i = 0; i < 6; ++i) {
            ScriptedAnswer answer;
            answer.Body = BodyOf(i);
            answer.HoldBeforeHeaders = i == 0;
            Server->ServeAnswer(UpdatePath + NameOf(i), answer);
        }
        // The first answer waits until every file that can be fetched ahead has been asked for
        // (the one in the new folder only can once the folder is there).
        connect(Server.get(), &TestHttpServer::Held, this, [this](const QString &path) {
            QTimer::singleShot(0, this, [this, path] {
                ReleaseOnceAsked(path, {NameOf(1), NameOf(3), NameOf(4), NameOf(5)});
            });
        });
        Apply(QStringLiteral("<files><file>f0.dat</file><crdir>maps</crdir><file>f1.dat</file>"
                             "<file dir='maps/'>f2.dat</file><delete>gone.txt</delete>"
                             "<file>f3.dat</file><file>f4.dat</file><file>f5.dat</file></files>"));
        QVERIFY(!Outcome.Failed);
        QCOMPARE(View->Log, QStringList({Downloading(0), QStringLiteral("maps folder created."),
                                         Downloading(1), Downloading(2), Downloading(3),
                                         Downloading(4), Downloading(5)}));
        QCOMPARE(ReadFile(Base + QStringLiteral("maps/f2.dat")), BodyOf(2));
        QCOMPARE(ReadFile(Base + NameOf(5)), BodyOf(5));
    }

    // A folder swapped for a link while the files for it are on their way: the file is not
    // put through the link, wherever it leads.
    void folderSwappedForLinkIsRefusedAtCommit_data() {
        QTest::addColumn<bool>("leadsOutside");
        QTest::newRow("link out of the installation") << true;
        QTest::newRow("link to another folder inside") << false;
    }
    void folderSwappedForLinkIsRefusedAtCommit() {
        QFETCH(bool, leadsOutside);
        if (const QString why = NoFolderLinks(); !why.isEmpty()) {
            QSKIP(qPrintable(why));
        }
        QVERIFY(QDir().mkpath(Base + QStringLiteral("maps")));
        QVERIFY(QDir().mkpath(Base + QStringLiteral("other")));
        ScriptedAnswer held;
        held.Body = BodyOf(0);
        held.HoldBeforeHeaders = true;
        Server->ServeAnswer(UpdatePath + NameOf(0), held);
        Server->Serve(UpdatePath + NameOf(1), BodyOf(1));
        const QString linkTarget = leadsOutside ? Outside : Base + QStringLiteral("other");
        connect(Server.get(), &TestHttpServer::Held, this, [&](const QString &path) {
            // The swap happens while the second file, in the swapped folder, is fetched ahead.
            QTimer::singleShot(0, this, [&, path] {
                if (!QTest::qWaitFor([&] { return RequestsFor(NameOf(1)) > 0; }, 30000)) {
                    return;
                }
                QVERIFY(QDir(Base).rename(QStringLiteral("maps"), QStringLiteral("maps-old")));
                QCOMPARE(MakeLink(linkTarget, Base + QStringLiteral("maps")), QString());
                Server->Release(path);
            });
        });
        Apply(QStringLiteral("<files><file>f0.dat</file><file dir='maps/'>f1.dat</file></files>"));

        QVERIFY(Outcome.Failed);
        QCOMPARE(RequestsFor(NameOf(1)), 1);
        QVERIFY(!QFile::exists(Outside + NameOf(1)));
        QVERIFY(!QFile::exists(Base + QStringLiteral("other/") + NameOf(1)));
        QVERIFY(!QFile::exists(Base + QStringLiteral("maps-old/") + NameOf(1)));
        QCOMPARE(QDir(Base + QStringLiteral("maps-old"))
                     .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList());
    }

    // Two bodies on their way at once each fit the disk's spare room, but not both: the one
    // that began first keeps its promise, the other is refused before it writes a byte.
    void freeSpaceMarginCountsBytesInFlight() {
        constexpr qint64 MiB = 1024 * 1024;
        vrx::test::SmallDisk disk;
        if (!disk.Mount(72 * MiB)) { // 64 MiB of margin and 8 to spare
            QSKIP(qPrintable(disk.Problem()));
        }
        const QString base = disk.Path() + u'/';
        const QByteArray body(5 * MiB, 'b');
        ScriptedAnswer first;
        first.Body = body;
        first.HoldAfter = 1; // has begun, and promised its size
        ScriptedAnswer second;
        second.Body = body;
        second.HoldBeforeHeaders = true;
        Server->ServeAnswer(UpdatePath + NameOf(0), first);
        Server->ServeAnswer(UpdatePath + NameOf(1), second);
        // The second answer comes once the first has begun; the first goes on once the second
        // has been answered.
        bool firstHeld = false;
        bool secondHeld = false;
        connect(Server.get(), &TestHttpServer::Held, this, [&](const QString &path) {
            (path == UpdatePath + NameOf(0) ? firstHeld : secondHeld) = true;
            if (firstHeld && secondHeld) {
                Server->Release(UpdatePath + NameOf(1));
                QTimer::singleShot(0, this, [&] { Server->Release(UpdatePath + NameOf(0)); });
            }
        });
        vrx::UpdateActions actions(*View, *Transfer, base);
        const QByteArray manifest = "<update><files><file>f0.dat</file><file>f1.dat</file>"
                                    "</files></update>";
        vrx::ManifestSections reader = vrx::Manifest::Parse(manifest, false).Sections();
        QVERIFY(reader.NextSection());
        Outcome = actions.StartUpdate(reader, base);

        QCOMPARE(ReadFile(base + NameOf(0)), body);
        QVERIFY(!QFile::exists(base + NameOf(1)));
        QVERIFY(Outcome.Failed);
        // The refusal counts in what the first body still has to write.
        QVERIFY2(View->Log.join(u'\n').contains(QRegularExpression(
                     QStringLiteral("Not enough free disk space: 5\\.0 MiB needed, [0-9.]+ MiB "
                                    "free, 64\\.0 MiB must stay free, 5\\.0 MiB held for the "
                                    "other downloads\\)"))),
                 qPrintable(View->Log.join(u'\n')));
    }

    // Partial files of files fetched ahead, taken up as the server allows while the first file
    // is still held: one already whole needs no request, and one whose range the server
    // refuses is asked for whole at once, not at its turn.
    void partialFilesAheadAreTakenUp() {
        const int count = 5;
        WriteFile(Base + PartialOf(1), BodyOf(1));                         // whole
        WriteFile(Base + PartialOf(2), BodyOf(2).left(1000));              // resumed
        WriteFile(Base + PartialOf(3), BodyOf(3).left(1000));              // refused
        WriteFile(Base + PartialOf(4), QByteArray(BodyOf(4).size(), '?')); // not the file
        for (int i = 0; i < count; ++i) {
            ScriptedAnswer answer;
            answer.Body = BodyOf(i);
            answer.HoldBeforeHeaders = i == 0;
            if (i == 3) {
                auto refused = std::make_shared<ScriptedAnswer>();
                refused->Status = 416;
                refused->Headers.append({QByteArray("Content-Range"), QByteArray("bytes */1")});
                answer.ForRange = refused;
            }
            Server->ServeAnswer(UpdatePath + NameOf(i), answer);
        }
        connect(Server.get(), &TestHttpServer::Held, this, [this](const QString &path) {
            QTimer::singleShot(0, this, [this, path] {
                QVERIFY(QTest::qWaitFor(
                    [this] { return RequestsFor(NameOf(3)) == 2 && RequestsFor(NameOf(4)) == 1; },
                    30000));
                Server->Release(path);
            });
        });
        Apply(Section(count, true), true);

        QVERIFY(!Outcome.Failed);
        QCOMPARE(View->Log, QStringList({Downloading(0), Downloading(1), Downloading(2),
                                         Downloading(3), Downloading(4)}));
        for (int i = 0; i < count; ++i) {
            QCOMPARE(ReadFile(Base + NameOf(i)), BodyOf(i));
            QVERIFY(!QFile::exists(Base + PartialOf(i)));
        }
        QCOMPARE(RequestsFor(NameOf(1)), 0);
        QCOMPARE(RequestsFor(NameOf(2)), 1);
        QList<QByteArray> ranges;
        for (const auto &request : Server->Requests()) {
            ranges << request.Target + ' ' + request.Header("Range");
        }
        QVERIFY2(ranges.contains((UpdatePath + NameOf(2)).toUtf8() + " bytes=1000-"),
                 ranges.join('\n').constData());
        QCOMPARE(ranges.count((UpdatePath + NameOf(3)).toUtf8() + " bytes=1000-"), 1);
        QCOMPARE(ranges.count((UpdatePath + NameOf(3)).toUtf8() + ' '), 1);
        QCOMPARE(ranges.count((UpdatePath + NameOf(4)).toUtf8() + ' '), 1);
    }

private:
    // vouched: as a signed manifest, whose files all carry their size and digest.
    void Apply(const QString &xml, bool vouched = false) { Apply(*Actions, xml, vouched); }
    void Apply(vrx::UpdateActions &actions, const QString &xml, bool vouched = false) {
        const QByteArray manifest = "<update>" + xml.toUtf8() + "</update>";
        vrx::ManifestSections reader = vrx::Manifest::Parse(manifest, vouched).Sections();
        QVERIFY(reader.NextSection());
        Outcome = actions.StartUpdate(reader, Base);
    }

    static QString PartialOf(int index) {
        return QStringLiteral(".vrx-") +
               QString::fromLatin1(
                   QCryptographicHash::hash(BodyOf(index), QCryptographicHash::Sha256).toHex()) +
               QStringLiteral(".part");
    }

    static QString Section(int count, bool digests) {
        QString xml = QStringLiteral("<files>");
        for (int i = 0; i < count; ++i) {
            const QByteArray body = BodyOf(i);
            xml +=
                digests
                    ? QStringLiteral("<file size='%1' sha256='%2'>")
                          .arg(body.size())
                          .arg(QString::fromLatin1(
                              QCryptographicHash::hash(body, QCryptographicHash::Sha256).toHex()))
                    : QStringLiteral("<file>");
            xml += NameOf(i) + QStringLiteral("</file>");
        }
        return xml + QStringLiteral("</files>");
    }

    static QString Downloading(int index) {
        return QStringLiteral("Downloading: %1 (%2 Kb)")
            .arg(NameOf(index))
            .arg((BodyOf(index).size() + 512) / 1024);
    }

    int RequestsFor(const QString &name) const {
        int count = 0;
        for (const auto &request : Server->Requests()) {
            count += request.Target == (UpdatePath + name).toUtf8() ? 1 : 0;
        }
        return count;
    }

    void ReleaseOnceAsked(const QString &path, const QStringList &names) {
        QVERIFY(QTest::qWaitFor(
            [&] {
                return std::all_of(names.begin(), names.end(),
                                   [this](const QString &name) { return RequestsFor(name) > 0; });
            },
            30000));
        Server->Release(path);
    }

    std::unique_ptr<QTemporaryDir> Root;
    QString Base;
    QString Outside;
    std::unique_ptr<FakeView> View;
    std::unique_ptr<vrx::LauncherState> State;
    std::unique_ptr<TestHttpServer> Server;
    std::unique_ptr<vrx::HttpClient> Client;
    std::unique_ptr<vrx::HttpTransfer> Transfer;
    std::unique_ptr<vrx::UpdateActions> Actions;
    vrx::SectionOutcome Outcome;
};

QTEST_GUILESS_MAIN(TestFetchAhead)
#include "test_fetch_ahead.moc"
