// A download as a hostile server or an unlucky connection would make it: bodies that lie about
// their size or content, bodies cut off half way and taken up again, bodies without end, and a
// folder swapped for a link while the body is on its way.
#include "core/LauncherState.h"
#include "download/HttpTransfer.h"
#include "net/HttpClient.h"
#include "platform/Folder.h"
#include "support/FakeView.h"
#include "support/Signing.h"
#include "support/TestFiles.h"
#include "support/TestHttpServer.h"
#include "support/TransferRig.h"
#include "trust/Sha256.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <memory>
#include <utility>

using namespace vrx;
using namespace vrx::test;

// Lets a ScriptedAnswer travel through a QTest data column, which stores its values as QVariant.
// It stands outside the anonymous namespace because the macro specialises a template of Qt's, and
// ahead of the first addColumn that uses the type.
Q_DECLARE_METATYPE(vrx::test::ScriptedAnswer)

namespace {

// What the target holds before each download. A refused download must leave exactly these bytes
// behind.
const QByteArray OldContent = "the installed file, as it was";
// The job in Rig::Download asks only for data/game.pak, so the part in front of it has to agree
// with the UpdatePath handed to SetServer.
const QString Path = QStringLiteral("/files/update/data/game.pak");

// The same size gives the same bytes, and a shorter content is the beginning of a longer one.
// Tests rely on both: Content(2999) + '!' differs from Content(3000) in its last byte alone.
QByteArray Content(qint64 size) {
    QByteArray content(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i) {
        // i * 13 by itself would repeat every 256 bytes, and a piece written 256 bytes off could
        // pass for the right one. The second term shifts the pattern by one every 1000 bytes: byte
        // 1000 is 13001 mod 256 = 201 instead of 200.
        content[i] = char(i * 13 + i / 1000);
    }
    return content;
}

// Gives the raw bytes, as ExpectedSha256 takes them; the names of partial files use their hex
// form.
QByteArray Digest(const QByteArray &content) {
    Sha256 hash;
    hash.Update(content);
    return hash.Final();
}

// The partial file a cut-off download of content leaves beside its target.
QString PartialName(const QByteArray &content) {
    // The name depends on the content wanted and not on the target's name, so a test can place a
    // partial file for a download that has not been tried yet.
    return QStringLiteral(".vrx-") + QString::fromLatin1(Digest(content).toHex()) +
           QStringLiteral(".part");
}

// The fields left alone keep their defaults; a test then changes just the one that makes its
// server misbehave.
ScriptedAnswer Answer(const QByteArray &body) {
    ScriptedAnswer answer;
    answer.Body = body;
    return answer;
}

// Records like FakeView, and lets a test act once the body has come so far.
class WatchingView : public FakeView {
public:
    // The position is recorded first, so the history is complete even if the action changes
    // something. Act runs inside the transfer's own progress report, while DownloadFile has not
    // returned yet.
    void SetProgress(qint64 position) override {
        FakeView::SetProgress(position);
        if (position >= ActAt && Act) {
            // The action is taken out of Act before it is called, so further progress reports,
            // even ones made while it runs, cannot start it a second time.
            std::exchange(Act, nullptr)();
        }
    }

    // Has no effect while Act is empty. With the default of 0 an action would run at the first
    // report.
    qint64 ActAt = 0;
    std::function<void()> Act;
};

// An installation folder with data/game.pak, and the transfer that downloads into it.
struct Rig : TransferRigOf<WatchingView> {
    // The base is built with empty strings because Dir and Server are members and do not exist
    // until the base is complete. The body then fills in the state, and SetServer comes after the
    // two fields it reads.
    Rig() : TransferRigOf<WatchingView>(QString(), QString()) {
        // Paths are made by plain joining, as in Target(), so the slash at the end is required.
        State.AppDir = Dir.path() + u'/';
        State.UpdateHost = Server.Host();
        Transfer.SetServer({State.UpdateHost, State.UpdatePath});
        WriteFile(Target(), OldContent);
        Base = std::make_shared<const Folder>(Folder::Open(State.AppDir));
    }

    QString Target() const { return State.AppDir + QStringLiteral("data/game.pak"); }
    // Hidden entries are included because the partial files begin with a dot and would otherwise
    // go unnoticed on Unix. Sorting by name puts them ahead of game.pak.
    QStringList Entries(const QString &folder = QStringLiteral("data")) const {
        return QDir(State.AppDir + folder)
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                       QDir::Name);
    }

    // A size of -1 or an empty digest stands for a fact the manifest does not declare. The call
    // returns once the download is over, so a test can look at the folder right after it.
    DownloadOutcome Download(qint64 size, const QByteArray &sha256) {
        DownloadJob job;
        job.Url = QStringLiteral("data/game.pak");
        // The same file is named twice, relative to the opened Base folder and by its full path;
        // the two have to agree.
        job.Target = {Base, QStringLiteral("data/game.pak"), Target(), nullptr};
        job.ShownName = QStringLiteral("game.pak");
        job.ExpectedSize = size;
        job.ExpectedSha256 = sha256;
        return Transfer.DownloadFile(job);
    }

    // Members are destroyed in reverse order, so Rig lets go of Base and stops the server before
    // the directory is deleted.
    QTemporaryDir Dir;
    TestHttpServer Server;
    std::shared_ptr<const Folder> Base;
};

} // namespace

// Each test builds a Rig of its own, with a fresh folder and server, so no test depends on
// another. The usual course is to script the answer, run Download, then compare the view's log,
// the files left in the folder and the requests the server received.
class TestDownloadTrust : public QObject {
    Q_OBJECT

private slots:
    // ---- size and digest declared by the manifest -----------------------------------------

    void declaredFacts_data() {
        QTest::addColumn<ScriptedAnswer>("answer");
        QTest::addColumn<qint64>("size");       // declared by the manifest
        QTest::addColumn<QByteArray>("sha256"); // declared by the manifest
        QTest::addColumn<QStringList>("log");
        QTest::addColumn<bool>("saved");

        const QByteArray body = Content(3000);
        const QByteArray digest = Digest(body);
        const QString mismatch = QStringLiteral("Error: Checksum mismatch: game.pak");
        // Sizes are shown in units of 1024, rounded to the nearest: 3000 / 1024 = 2.93 gives 3,
        // while 30000 / 1024 = 29.3 gives 29 in a later test.
        const QString line = QStringLiteral("Downloading: game.pak (3 Kb)");

        QTest::newRow("both match")
            << Answer(body) << qint64(3000) << digest << QStringList{line} << true;
        // The length is right and only the last byte is wrong, so nothing but the digest can
        // refuse it.
        QTest::newRow("tampered body") << Answer(Content(2999) + "!") << qint64(3000) << digest
                                       << QStringList{line, mismatch} << false;
        // The first 3000 bytes are the right ones and match the digest; the eight after them have
        // to be noticed.
        QTest::newRow("body longer than declared")
            << Answer(body + "trailing") << qint64(3000) << digest
            << QStringList{"Downloading: game.pak (3 Kb)", mismatch} << false;
        // Without a declared length the transfer can learn that the body is too long only by
        // counting what arrives, here 1 MiB more than the manifest allows.
        ScriptedAnswer endless = Answer(body + QByteArray(1 << 20, 'x'));
        endless.DeclareLength = false;
        QTest::newRow("no length, runs past the size")
            << endless << qint64(3000) << digest << QStringList{line, mismatch} << false;
        // The digest is that of the short body itself, so only the size can refuse it. The line
        // shows 2 Kb because the length the server announces goes before the 3000 of the manifest.
        QTest::newRow("body shorter than declared")
            << Answer(body.left(2000)) << qint64(3000) << Digest(body.left(2000))
            << QStringList{"Downloading: game.pak (2 Kb)", mismatch} << false;
        ScriptedAnswer undeclared = Answer(body);
        undeclared.DeclareLength = false;
        QTest::newRow("no length: the declared size is shown")
            << undeclared << qint64(3000) << digest << QStringList{line} << true;
        // An empty digest switches that check off, and the size alone decides.
        QTest::newRow("size only")
            << Answer(body) << qint64(3000) << QByteArray() << QStringList{line} << true;
        QTest::newRow("digest only")
            << Answer(body) << qint64(-1) << digest << QStringList{line} << true;
    }

    void declaredFacts() {
        QFETCH(ScriptedAnswer, answer);
        QFETCH(qint64, size);
        QFETCH(QByteArray, sha256);
        QFETCH(QStringList, log);
        QFETCH(bool, saved);
        Rig rig;
        rig.Server.ServeAnswer(Path, answer);

        const DownloadOutcome outcome = rig.Download(size, sha256);

        QCOMPARE(rig.View.Log, log);
        QCOMPARE(outcome.Saved, saved);
        // The target holds either the whole new body or the old file, never a mixture.
        QCOMPARE(ReadFile(rig.Target()), saved ? answer.Body : OldContent);
        QCOMPARE(rig.Entries(), QStringList{"game.pak"}); // nothing beside it
        // The button ends up enabled exactly when the download failed.
        QCOMPARE(rig.View.ButtonEnabled, !saved);
        // When the server names no length, the manifest's size has to serve as the end of the
        // progress bar.
        if (size >= 0 && !answer.DeclareLength) {
            QVERIFY(rig.View.ProgressHistory.contains(QStringLiteral("max %1").arg(size)));
        }
    }

    // ---- resuming a body that was cut off -------------------------------------------------

    void resumesWhereTheCutLeftIt_data() {
        QTest::addColumn<bool>("serverHonoursRange");
        QTest::newRow("server sends the rest (206)") << true;
        QTest::newRow("server sends it all again (200)") << false;
    }

    void resumesWhereTheCutLeftIt() {
        QFETCH(bool, serverHonoursRange);
        const QByteArray body = Content(200 * 1024);
        const qint64 half = body.size() / 2;
        Rig rig;
        ScriptedAnswer cut = Answer(body);
        // The connection drops after 102400 of the 204800 bytes.
        cut.DropAfter = half;
        rig.Server.ServeAnswer(Path, cut);

        QVERIFY(!rig.Download(body.size(), Digest(body)).Saved);
        QCOMPARE(ReadFile(rig.Target()), OldContent);
        const QString partial = QStringLiteral(".vrx-") +
                                QString::fromLatin1(Digest(body).toHex()) + QStringLiteral(".part");
        QCOMPARE(rig.Entries(), (QStringList{partial, "game.pak"}));
        // The size of the partial file is the offset the next request starts from, so it must hold
        // exactly the bytes that arrived.
        QCOMPARE(QFileInfo(rig.State.AppDir + "data/" + partial).size(), half);
        QVERIFY(rig.Transfer.KeptPartials()); // the run that kept it does not end tidily

        ScriptedAnswer rest = Answer(body);
        // A server that ignores the range answers 200 with the whole body. Appending that to the
        // kept half would give 307200 bytes, so the transfer has to start the file afresh.
        rest.IgnoreRange = !serverHonoursRange;
        rig.Server.ServeAnswer(Path, rest);
        // Drops the lines of the cut attempt, so the comparison below sees the second one alone.
        rig.View.Log.clear();
        QVERIFY(rig.Download(body.size(), Digest(body)).Saved);

        QCOMPARE(ReadFile(rig.Target()), body);
        QCOMPARE(rig.Entries(), QStringList{"game.pak"});
        QCOMPARE(rig.Server.Requests().size(), 2);
        QCOMPARE(rig.Server.Requests().at(0).Header("Range"), QByteArray());
        // The range is open at its end: "bytes=102400-" asks for everything after the kept half.
        QCOMPARE(rig.Server.Requests().at(1).Header("Range"),
                 "bytes=" + QByteArray::number(half) + '-');
        QCOMPARE(rig.View.Log, QStringList{"Downloading: game.pak (200 Kb)"});
    }

    // A partial file as long as the file: its bytes are judged where they lie, and a range
    // request for what follows them (which nginx refuses with 416) is never sent.
    void wholePartialNeedsNoRequest_data() {
        QTest::addColumn<bool>("intact"); // the partial file holds the file's own bytes
        QTest::newRow("the file's bytes") << true;
        QTest::newRow("other bytes of the same length") << false;
    }

    void wholePartialNeedsNoRequest() {
        QFETCH(bool, intact);
        const QByteArray body = Content(30000);
        Rig rig;
        // Both rows have the full 30000 bytes; in the second only the last one is wrong, which the
        // length cannot show.
        WriteFile(rig.State.AppDir + QStringLiteral("data/") + PartialName(body),
                  intact ? body : Content(29999) + '!');
        rig.Server.ServeAnswer(Path, Answer(body));

        QVERIFY(rig.Download(body.size(), Digest(body)).Saved);

        QCOMPARE(ReadFile(rig.Target()), body);
        QCOMPARE(rig.Entries(), QStringList{"game.pak"});
        QCOMPARE(rig.View.Log, QStringList{"Downloading: game.pak (29 Kb)"});
        // Intact bytes need no request at all. Wrong ones are thrown away and the whole file is
        // fetched once, without a Range.
        QCOMPARE(rig.Server.Requests().size(), intact ? 0 : 1);
        if (!intact) {
            QVERIFY(!rig.Server.Requests().constFirst().HasHeader("Range"));
        }
        // Holds for the intact row too, where no answer arrives that could have set the maximum.
        QVERIFY(rig.View.ProgressHistory.contains(QStringLiteral("max 30000")));
    }

    // Answers to a range request that do not go on from the partial file: the partial file
    // goes, the whole file is asked for in the same attempt, and the player sees one download.
    void rangeAnswerThatDoesNotContinue_data() {
        // The row values must have exactly the column's type, hence the LL on the plain numbers
        // below.
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("contentRange"); // empty: none
        QTest::addColumn<qint64>("from");             // where its body starts in the file
        QTest::addColumn<qint64>("to");               // one past its last byte

        const qint64 size = 100000;
        const qint64 half = size / 2;
        // The start and end are unused for a 416, whose body is a short HTML page.
        QTest::newRow("416, the range refused")
            << 416 << QByteArray("bytes */100000") << 0LL << 0LL;
        QTest::newRow("416 without Content-Range") << 416 << QByteArray() << 0LL << 0LL;
        // Appended to the 50000 bytes on disk, this body would give 150000.
        QTest::newRow("206 from the start")
            << 206 << QByteArray("bytes 0-99999/100000") << 0LL << size;
        // Overlaps the partial file by 1000 bytes; the next row leaves a gap of 1000 instead.
        QTest::newRow("206 from before the cut")
            << 206 << QByteArray("bytes 49000-99999/100000") << 49000LL << size;
        QTest::newRow("206 from after the cut")
            << 206 << QByteArray("bytes 51000-99999/100000") << 51000LL << size;
        // The body would fit, but a total of 100001 says that it belongs to a file of another
        // size.
        QTest::newRow("206 of another whole")
            << 206 << QByteArray("bytes 50000-99999/100001") << half << size;
        // Starts in the right place but would end the file at 60000 bytes.
        QTest::newRow("206 that stops short")
            << 206 << QByteArray("bytes 50000-59999/100000") << half << 60000LL;
        // The body is the right continuation, yet without the header nothing says where it starts.
        QTest::newRow("206 without Content-Range") << 206 << QByteArray() << half << size;
        QTest::newRow("206 with an unreadable Content-Range")
            << 206 << QByteArray("bytes 50000-/100000") << half << size;
    }

    void rangeAnswerThatDoesNotContinue() {
        QFETCH(int, status);
        QFETCH(QByteArray, contentRange);
        QFETCH(qint64, from);
        QFETCH(qint64, to);
        const QByteArray body = Content(100000);
        const qint64 half = body.size() / 2;
        Rig rig;
        WriteFile(rig.State.AppDir + QStringLiteral("data/") + PartialName(body), body.left(half));
        // This answer goes to the request with a Range only; the one without gets the plain whole
        // body from the same path.
        auto odd = std::make_shared<ScriptedAnswer>();
        odd->Status = status;
        // For the row from 49000 to 100000 this cuts out 51000 bytes, the ones its Content-Range
        // names.
        odd->Body = status == 416 ? QByteArray("<html>416</html>") : body.mid(from, to - from);
        if (!contentRange.isEmpty()) {
            odd->Headers.append({QByteArray("Content-Range"), contentRange});
        }
        ScriptedAnswer answer = Answer(body);
        answer.ForRange = odd;
        rig.Server.ServeAnswer(Path, answer);

        QVERIFY(rig.Download(body.size(), Digest(body)).Saved);

        QCOMPARE(ReadFile(rig.Target()), body);
        QCOMPARE(rig.Entries(), QStringList{"game.pak"});
        QCOMPARE(rig.View.Log, QStringList{"Downloading: game.pak (98 Kb)"});
        QCOMPARE(rig.Server.Requests().size(), 2);
        QCOMPARE(rig.Server.Requests().at(0).Header("Range"),
                 "bytes=" + QByteArray::number(half) + '-');
        QVERIFY(!rig.Server.Requests().at(1).HasHeader("Range"));
    }

    // A server that holds a shorter file than the manifest declares refuses the range as nginx
    // does (416) and then sends what it has: that is no 416 for the player, it is a file that
    // does not match.
    void serverWithAShorterFile() {
        const QByteArray body = Content(100000);
        Rig rig;
        // The partial file is longer than the 50000 bytes the server has, so the range from 60000
        // on lies past the end of its file.
        WriteFile(rig.State.AppDir + QStringLiteral("data/") + PartialName(body), body.left(60000));
        rig.Server.ServeAnswer(Path, Answer(body.left(50000)));

        QVERIFY(!rig.Download(body.size(), Digest(body)).Saved);

        QCOMPARE(rig.Server.Requests().size(), 2);
        // 50000 / 1024 = 48.8 gives 49 Kb, the length of what the server sends and not the
        // declared 98. The refused range leaves no line of its own.
        QCOMPARE(rig.View.Log, (QStringList{"Downloading: game.pak (49 Kb)",
                                            "Error: Checksum mismatch: game.pak"}));
        QCOMPARE(ReadFile(rig.Target()), OldContent);
        QCOMPARE(rig.Entries(), QStringList{"game.pak"});
    }

    void partialThatFailsItsDigestIsRemoved() {
        const QByteArray body = Content(64 * 1024);
        Rig rig;
        // What an earlier attempt left does not belong to this file after all.
        const QString partial = rig.State.AppDir + QStringLiteral("data/.vrx-") +
                                QString::fromLatin1(Digest(body).toHex()) + QStringLiteral(".part");
        // The name promises the right content but the bytes are wrong. The server continues
        // correctly from byte 1000, the length comes out right, and only the digest over the whole
        // shows the bad start.
        WriteFile(partial, QByteArray(1000, '?'));
        ScriptedAnswer rest = Answer(body);
        rig.Server.ServeAnswer(Path, rest);

        QVERIFY(!rig.Download(body.size(), Digest(body)).Saved);

        QCOMPARE(rig.View.Log.constLast(), QStringLiteral("Error: Checksum mismatch: game.pak"));
        // If the partial file stayed, each further attempt would continue from the same wrong
        // bytes and fail again.
        QCOMPARE(rig.Entries(), QStringList{"game.pak"});
        QCOMPARE(ReadFile(rig.Target()), OldContent);
        // The next attempt starts from nothing and succeeds.
        QVERIFY(rig.Download(body.size(), Digest(body)).Saved);
        QCOMPARE(rig.Server.Requests().constLast().Header("Range"), QByteArray());
        QCOMPARE(ReadFile(rig.Target()), body);
    }

    // The name of a partial file is made from the digest, and the digest is also what proves that
    // two joined pieces belong together. With the size alone, the half that arrived is dropped.
    void withoutDigestNothingPartialIsKept() {
        const QByteArray body = Content(64 * 1024);
        Rig rig;
        ScriptedAnswer cut = Answer(body);
        cut.DropAfter = body.size() / 2;
        rig.Server.ServeAnswer(Path, cut);

        QVERIFY(!rig.Download(body.size(), QByteArray()).Saved);

        QCOMPARE(rig.Entries(), QStringList{"game.pak"});
    }

    // ---- bodies without end ----------------------------------------------------------------

    void declaredHugeBodyIsRefusedAtOnce() {
        Rig rig;
        ScriptedAnswer huge = Answer(Content(1000));
        // The first factor is a qint64 so that the whole product is worked out in 64 bits; as int
        // it would overflow. The test presumes that the temporary folder's disk has less than this
        // free.
        huge.DeclaredLength = qint64(10) * 1024 * 1024 * 1024 * 1024; // 10 TB
        huge.HoldAfter = 0; // and then nothing: only refusing at once ends this
        rig.Server.ServeAnswer(Path, huge);

        // No size is declared by the manifest, so the length in the server's answer is the only
        // warning.
        QVERIFY(!rig.Download(-1, QByteArray()).Saved);

        QVERIFY2(rig.View.Log.constLast().startsWith(
                     QLatin1String("Error: Error saving file. (Not enough free disk space")),
                 qPrintable(rig.View.Log.join(u'\n')));
        QCOMPARE(rig.Entries(), QStringList{"game.pak"});
        QCOMPARE(ReadFile(rig.Target()), OldContent);
    }

    // ---- a folder swapped while the body is on its way ------------------------------------

    void folderSwappedMidTransfer_data() {
        QTest::addColumn<QString>("swap"); // what takes the place of data/
        QTest::newRow("a link to a folder outside") << "outside";
        QTest::newRow("a link to another folder inside") << "inside";
        QTest::newRow("another real folder") << "folder";
    }

    void folderSwappedMidTransfer() {
        QFETCH(QString, swap);
        Rig rig;
        QTemporaryDir outside;
        // The row with a real folder needs no link and runs even where links cannot be made.
        if (const QString why = NoFolderLinks();
            swap != QLatin1String("folder") && !why.isEmpty()) {
            QSKIP(qPrintable(why));
        }
        // Both places a link can lead to hold a file with the target's name, so a download that
        // followed the path again would visibly overwrite one of them.
        WriteFile(outside.filePath(QStringLiteral("game.pak")), "outside, untouched");
        WriteFile(rig.State.AppDir + QStringLiteral("elsewhere/game.pak"), "inside, untouched");
        const QByteArray body = Content(100 * 1024);
        ScriptedAnswer held = Answer(body);
        // The server stops after 1000 bytes until Release is called, so the body cannot be
        // complete before the swap.
        held.HoldAfter = 1000;
        rig.Server.ServeAnswer(Path, held);
        // Once the first bytes are in the file beside the target, and the rest held back:
        rig.View.ActAt = 1000;
        // Capturing by reference works because the action runs within Download below, while these
        // locals still exist.
        rig.View.Act = [&] {
            const QString data = rig.State.AppDir + QStringLiteral("data");
            // Moves the real folder away together with the installed file and the unfinished one,
            // which frees the name data for its replacement.
            QVERIFY(QFile::rename(data, rig.State.AppDir + QStringLiteral("data.moved")));
            if (swap == QLatin1String("outside")) {
                QCOMPARE(MakeLink(outside.path(), data), QString());
            } else if (swap == QLatin1String("inside")) {
                QCOMPARE(MakeLink(rig.State.AppDir + QStringLiteral("elsewhere"), data), QString());
            } else {
                QVERIFY(QDir().mkpath(data));
            }
            // Comes last, so that the remaining bytes arrive when the replacement is already in
            // place.
            rig.Server.Release(Path);
        };

        // Neither size nor digest is declared, so a mismatch cannot be the reason for the failure;
        // only the swap can.
        QVERIFY(!rig.Download(-1, QByteArray()).Saved);

        QVERIFY2(rig.View.Log.constLast().startsWith(QLatin1String("Error: Error saving file. (")),
                 qPrintable(rig.View.Log.join(u'\n')));
        QCOMPARE(ReadFile(outside.filePath(QStringLiteral("game.pak"))),
                 QByteArray("outside, untouched"));
        // Looks for hidden entries too, since an unfinished file left in the foreign folder would
        // be as wrong as an overwritten one.
        QCOMPARE(
            QDir(outside.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList{"game.pak"});
        QCOMPARE(ReadFile(rig.State.AppDir + QStringLiteral("elsewhere/game.pak")),
                 QByteArray("inside, untouched"));
        QCOMPARE(ReadFile(rig.State.AppDir + QStringLiteral("data.moved/game.pak")), OldContent);
        // The expected failure applies to the next check only, so it has to stand directly before
        // the comparison it is meant for. It names one row; the link rows must pass under Wine as
        // well.
        if (UnderWine()) {
            QEXPECT_FAIL("another real folder",
                         "Wine removes a file deleted through its handle by the path it was "
                         "opened with, which after the move names the new folder",
                         Continue);
        }
        // The unfinished file moved along with its folder, so it has to be removed where it lies
        // now and not by the path it was created under.
        QCOMPARE(rig.Entries(QStringLiteral("data.moved")), QStringList{"game.pak"});
    }
};

QTEST_GUILESS_MAIN(TestDownloadTrust)
#include "test_download_trust.moc"
