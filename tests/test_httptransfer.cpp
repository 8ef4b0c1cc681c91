/*
 * Drives manifest fetches, file downloads and the choice of an update host over real loopback
 * connections, and checks what the user and the disk would see. A test first scripts a server's
 * answers, then builds a Rig on a temporary folder and that server's host, makes the call, and
 * compares the result with the fake view's log, button and progress history, the folder's entries
 * and the requests the server recorded. The larger groups are tables in which a row holds one
 * answer and its full outcome. The temporary folder is replaced after each test function or row,
 * so nothing on disk carries over.
 */
#include "core/LauncherError.h"
#include "core/LauncherState.h"
#include "download/HttpTransfer.h"
#include "download/TransferProgress.h"
#include "manifest/ManifestReader.h"
#include "net/HttpClient.h"
#include "net/ServerSelection.h"
#include "support/DeadPort.h"
#include "support/FakeView.h"
#include "support/PythonHttpServer.h"
#include "support/TestFiles.h"
#include "support/TestHttpServer.h"
#include "support/TransferRig.h"
#include "trust/Signature.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHostAddress>
#include <QHostInfo>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <algorithm>
#include <memory>

using vrx::test::FakeView;
using vrx::test::FreeLoopbackPort;
using vrx::test::NoAnswer;
using vrx::test::ReadFile;
using vrx::test::ScriptedAnswer;
using vrx::test::TestHttpServer;
using vrx::test::WriteFile;

// QTest::addColumn and QFETCH carry values through QVariant, so a scripted answer can be a table
// column only once its type is declared here.
Q_DECLARE_METATYPE(vrx::test::ScriptedAnswer)

namespace {

const QString UpdatePath = QStringLiteral("/files/update/");
const QByteArray OldContent = QByteArrayLiteral("old content of the installed file");

using Rig = vrx::test::TransferRig;

ScriptedAnswer Answer(int status, const QByteArray &body) {
    ScriptedAnswer answer;
    answer.Status = status;
    answer.Body = body;
    return answer;
}

// With no declared length, the client can tell the end of the body only by the end of the
// connection. Nothing then shows whether bytes are missing.
ScriptedAnswer Undeclared(const QByteArray &body) {
    ScriptedAnswer answer = Answer(200, body);
    answer.DeclareLength = false;
    return answer;
}

// The connection is cut once this many bytes of the body are sent. If the length was declared, the
// client can see that the body is short. If not, the same cut looks like a normal end, and both
// cases have rows in the tables below.
ScriptedAnswer Dropped(const QByteArray &body, qint64 after, bool declared = true) {
    ScriptedAnswer answer = Answer(200, body);
    answer.DropAfter = after;
    answer.DeclareLength = declared;
    return answer;
}

ScriptedAnswer Redirect(int status, const QByteArray &location) {
    ScriptedAnswer answer = Answer(status, {});
    answer.Headers.append(qMakePair(QByteArray("Location"), location));
    return answer;
}

// Expected log lines: "%HOST%" stands for the update host, "*" for a text the network
// layer words itself.
void CompareLog(const QStringList &actual, const QStringList &expected, const QString &host) {
    // The sizes are compared first because the loop indexes both lists by the expected one. A
    // failed check returns from this helper only: the test is marked as failed, but the caller's
    // remaining lines still run.
    QVERIFY2(actual.size() == expected.size(), qPrintable(actual.join(QStringLiteral(" | "))));
    for (qsizetype i = 0; i < expected.size(); ++i) {
        const QString line = QString(expected[i]).replace(QStringLiteral("%HOST%"), host);
        if (line.contains(u'*')) {
            // The whole line is escaped before the star is put to use, so that parentheses, dots
            // and slashes match as themselves. "(*)" becomes "\(.+\)", which accepts "(timed out)"
            // but not "()", so a reason must be given. Anchoring keeps extra text before or after
            // the line from passing.
            const QRegularExpression pattern(
                QRegularExpression::anchoredPattern(QRegularExpression::escape(line).replace(
                    QStringLiteral("\\*"), QStringLiteral(".+"))));
            QVERIFY2(pattern.match(actual[i]).hasMatch(), qPrintable(actual[i]));
        } else {
            QCOMPARE(actual[i], line);
        }
    }
}

// Hidden and system entries are included so that a leftover temporary file with a leading dot is
// noticed. Sorting by name makes two listings comparable as plain lists.
QStringList Entries(const QString &folder) {
    return QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

QString DeadHost() {
    return QStringLiteral("127.0.0.1:%1").arg(FreeLoopbackPort());
}

} // namespace

class TestHttpTransfer : public QObject {
    Q_OBJECT

private slots:
    void init() { QVERIFY(Dir->isValid()); }
    // The old folder and its contents are deleted when the pointer is reset. QTest calls this
    // after each data row as well, so every row starts with an empty folder, and init checks that
    // the new one could be created.
    void cleanup() { Dir.reset(new QTemporaryDir); }

    // ---- manifest -------------------------------------------------------------------------

    void getXmlOutcomes_data() {
        QTest::addColumn<ScriptedAnswer>("answer");
        QTest::addColumn<bool>("serverUp");
        QTest::addColumn<QStringList>("expectedLog");
        // 1 where a manifest must come back, 0 where the call must return nothing.
        QTest::addColumn<int>("expectedTag");

        const QByteArray manifest = "<?xml version=\"1.0\"?><update lastver=\"34\"/>";
        const QString unavailable = QStringLiteral("Error: Update server not available. (*)");
        QTest::newRow("answer") << Answer(200, manifest) << true << QStringList() << 1;
        QTest::newRow("no declared size") << Undeclared(manifest) << true << QStringList() << 1;
        QTest::newRow("404") << Answer(404, "<html>gone</html>") << true
                             << QStringList{"Error: 404: xml file not found."} << 0;
        QTest::newRow("500") << Answer(500, "oops") << true << QStringList{"Error: 500"} << 0;
        QTest::newRow("503") << Answer(503, {}) << true << QStringList{"Error: 503"} << 0;
        // The test also serves moved.xml with a good answer, so following the redirect would
        // succeed and show up as a second request. The check for exactly one request rules that
        // out.
        QTest::newRow("302 not followed")
            << Redirect(302, "/files/update/moved.xml") << true << QStringList{"Error: 302"} << 0;
        // The full length is declared but only 10 bytes are sent, so the body is known to be
        // incomplete and is not handed to the parser.
        QTest::newRow("dropped mid-body")
            << Dropped(manifest, 10) << true << QStringList{unavailable} << 0;
        QTest::newRow("nothing listening")
            << ScriptedAnswer() << false << QStringList{unavailable} << 0;

        // The header alone decides here: it announces 17825792 bytes, above the limit of 16777216,
        // while the body is a short, valid manifest that would be accepted with an honest length.
        ScriptedAnswer huge = Answer(200, manifest);
        huge.DeclaredLength = 17 * 1024 * 1024;
        QTest::newRow("declared over 16 MiB")
            << huge << true
            << QStringList{"Error: Update server not available. (The answer is larger than "
                           "16777216 bytes)"}
            << 0;
        // One byte past the limit, 16777217 in all. No length is declared, so the excess can be
        // found only by counting the bytes as they arrive.
        QTest::newRow("undeclared over 16 MiB")
            << Undeclared(QByteArray(16 * 1024 * 1024 + 1, ' ')) << true
            << QStringList{"Error: Update server not available. (The answer is larger than "
                           "16777216 bytes)"}
            << 0;
    }

    void getXmlOutcomes() {
        QFETCH(ScriptedAnswer, answer);
        QFETCH(bool, serverUp);
        QFETCH(QStringList, expectedLog);
        QFETCH(int, expectedTag);

        TestHttpServer server;
        server.ServeAnswer(QStringLiteral("/files/update/vrxupdate.xml"), answer);
        server.Serve(QStringLiteral("/files/update/moved.xml"), "<update/>");
        Rig rig(AppDir(), serverUp ? server.Host() : DeadHost());

        const std::optional<vrx::Manifest> manifest = rig.Transfer.GetXML();

        CompareLog(rig.View.Log, expectedLog, rig.State.UpdateHost);
        QCOMPARE(manifest.has_value(), expectedTag == 1);
        // The button comes back on exactly when an error was logged. After a manifest is read it
        // stays off, since the update is still to be applied.
        QCOMPARE(rig.View.ButtonEnabled, !expectedLog.isEmpty());
        if (expectedTag == 1) {
            QCOMPARE(manifest->Sections().RootAttribute(QStringLiteral("lastver")),
                     QStringLiteral("34"));
        }
        if (serverUp) {
            QCOMPARE(server.Requests().size(), 1);
            QCOMPARE(server.Requests()[0].Target, QByteArray("/files/update/vrxupdate.xml"));
            // Any answer, even an error status, moves the bar to 0 at its start and back to 0 at
            // its end. When no server answers, the bar is not touched at all.
            QCOMPARE(rig.View.ProgressHistory.value(0), QStringLiteral("pos 0"));
            QCOMPARE(rig.View.ProgressHistory.constLast(), QStringLiteral("pos 0"));
        } else {
            QVERIFY(rig.View.ProgressHistory.isEmpty());
        }
    }

    void getXmlLetsMalformedManifestEscape() {
        TestHttpServer server;
        server.Serve(QStringLiteral("/files/update/vrxupdate.xml"), "<update><files></update>");
        Rig rig(AppDir(), server.Host());

        // The files element is closed by the wrong tag. Unlike a network or status error, which
        // GetXML logs itself before returning nothing, a parsing error leaves it as an exception,
        // with no log line and the button still off. The caller has to catch it.
        QVERIFY_THROWS_EXCEPTION(vrx::LauncherError, (void)rig.Transfer.GetXML());
        QVERIFY(rig.View.Log.isEmpty());
        QVERIFY(!rig.View.ButtonEnabled);
    }

    void getXmlReadsWindows1251Manifest() {
        TestHttpServer server;
        server.ServeFile(QStringLiteral("/files/update/vrxupdate.xml"),
                         QStringLiteral(VRX_TEST_DATA_DIR "/httptransfer/manifest-cp1251.xml"));
        Rig rig(AppDir(), server.Host());

        const std::optional<vrx::Manifest> manifest = rig.Transfer.GetXML();

        QVERIFY(manifest);
        vrx::ManifestSections reader = manifest->Sections();
        // Cyrillic text is checked in an attribute here and in an element's text below, so a
        // decoding that worked for only one of the two would be noticed.
        QCOMPARE(reader.RootAttribute(QStringLiteral("note")), QStringLiteral("Обновление"));
        // The body is empty because the condition does the work: it steps through the sections
        // until "files" is the current one. SectionName is read only after NextSection has
        // returned true. If there is no such section, the check on the action below is meant to
        // fail.
        while (reader.NextSection() && reader.SectionName() != QLatin1String("files")) {
        }
        const std::optional<vrx::ManifestAction> file = reader.NextAction();
        QVERIFY(file);
        QCOMPARE(file->Text, QStringLiteral("Карта.bsp"));
    }

    // ---- single files ---------------------------------------------------------------------

    void downloadOutcomes_data() {
        QTest::addColumn<ScriptedAnswer>("answer");
        QTest::addColumn<bool>("serverUp");
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("target"); // below the temporary folder; empty: none
        QTest::addColumn<QStringList>("expectedLog");
        QTest::addColumn<bool>("expectedResult");
        QTest::addColumn<bool>("expectedButton");
        QTest::addColumn<bool>("answered"); // progress events expected

        const QString url = QStringLiteral("data/game.pak");
        const QString target = QStringLiteral("game.pak");
        const QString unavailable = QStringLiteral("Error: Update server not available. (*)");
        const QString sizeError = QStringLiteral("Error: Load stream size error");
        // The size shown is in rounded kilobytes, so 0 covers bodies of up to 512 bytes as well as
        // those whose length is not declared.
        const QString begin0 = QStringLiteral("Downloading: game.pak (0 Kb)");
        const QByteArray k3000(3000, 'x');

        QTest::newRow("200") << Answer(200, "new content") << true << url << target
                             << QStringList{begin0} << true << false << true;
        QTest::newRow("2 bytes") << Answer(200, "ab") << true << url << target
                                 << QStringList{begin0} << true << false << true;
        // Two bytes is the smallest body accepted, as the row above shows. One byte or none gives
        // the size error although the status is 200, and the installed file must stay.
        QTest::newRow("1 byte") << Answer(200, "a") << true << url << target
                                << QStringList{begin0, sizeError} << false << true << true;
        QTest::newRow("0 bytes") << Answer(200, {}) << true << url << target
                                 << QStringList{begin0, sizeError} << false << true << true;
        // The same error without a declared length shows that the size check looks at what
        // arrived, not at the header.
        QTest::newRow("1 byte undeclared")
            << Undeclared("a") << true << url << target << QStringList{begin0, sizeError} << false
            << true << true;
        // The line with the size is written when the answer starts, before the status is judged,
        // so it gives the size of the error page: 1536 / 1024 is 1.5, shown as 2. A 404 is also
        // the one status that adds the full address on a line of its own.
        QTest::newRow("404") << Answer(404, QByteArray(1536, '<')) << true << url << target
                             << QStringList{"Downloading: game.pak (2 Kb)",
                                            "Error: 404: File not found.",
                                            "http://%HOST%/files/update/data/game.pak"}
                             << false << true << true;
        QTest::newRow("500") << Answer(500, "broken") << true << url << target
                             << QStringList{begin0, "Error: 500"} << false << true << true;
        QTest::newRow("503") << Answer(503, {}) << true << url << target
                             << QStringList{begin0, "Error: 503"} << false << true << true;
        QTest::newRow("302") << Redirect(302, "/files/update/elsewhere.pak") << true << url
                             << target << QStringList{begin0, "Error: 302"} << false << true
                             << true;
        QTest::newRow("declared size")
            << Answer(200, k3000) << true << url << target
            << QStringList{"Downloading: game.pak (3 Kb)"} << true << false << true;
        // 2560 / 1024 is exactly 2.5 and is shown as 2, where rounding halves up would give 3. The
        // 3000 bytes of the row above are 2.93 and give 3 either way.
        QTest::newRow("declared size, tie to even")
            << Answer(200, QByteArray(2560, 'x')) << true << url << target
            << QStringList{"Downloading: game.pak (2 Kb)"} << true << false << true;
        QTest::newRow("no declared size") << Undeclared(k3000) << true << url << target
                                          << QStringList{begin0} << true << false << true;
        // The logged 4 Kb come from the declared 4096 bytes, though only 1000 of them arrive. The
        // missing rest turns a 200 into an error, and no part of the body may reach the installed
        // file.
        QTest::newRow("dropped mid-body")
            << Dropped(QByteArray(4096, 'x'), 1000) << true << url << target
            << QStringList{"Downloading: game.pak (4 Kb)", unavailable} << false << true << true;
        // This body is sent whole, and it is the header that promises more: 5000 bytes, logged as
        // 5 Kb, against 100. The outcome has to match that of a dropped connection.
        ScriptedAnswer shortBody = Answer(200, QByteArray(100, 'x'));
        shortBody.DeclaredLength = 5000;
        QTest::newRow("body shorter than declared")
            << shortBody << true << url << target
            << QStringList{"Downloading: game.pak (5 Kb)", unavailable} << false << true << true;
        // Without a declared size the end of the connection is the end of the body: what
        // arrived is all there is to know.
        QTest::newRow("undeclared body ends with the connection")
            << Dropped(k3000, 10, false) << true << url << target << QStringList{begin0} << true
            << false << true;
        // Without an answer there is no "Downloading" line and no movement of the bar, since both
        // wait for the answer to start.
        QTest::newRow("nothing listening") << ScriptedAnswer() << false << url << target
                                           << QStringList{unavailable} << false << true << false;
        // Empty names are turned down before any connection is made: no request, no progress, and
        // the button is left as it was, unlike after the other failures.
        QTest::newRow("empty url")
            << Answer(200, "new content") << true << QString() << target
            << QStringList{"Error: Empty file name."} << false << false << false;
        QTest::newRow("empty target")
            << Answer(200, "new content") << true << url << QString()
            << QStringList{"Error: Empty file name."} << false << false << false;
        // The transfer does not create missing folders. The request is still sent and the answer
        // started, because the target is opened only once there is a body to write.
        QTest::newRow("target folder missing")
            << Answer(200, "new content") << true << url << QStringLiteral("missing/game.pak")
            << QStringList{begin0, "Error: Error saving file. (*)"} << false << true << true;
        // The log shows "folder" here because the test passes the last part of the target path,
        // not of the url, as the name to display.
        QTest::newRow("target is a folder")
            << Answer(200, "new content") << true << url << QStringLiteral("folder")
            << QStringList{"Downloading: folder (0 Kb)", "Error: Error saving file. (*)"} << false
            << true << true;
        // Writing stops at the first piece that cannot be written, so no size is known.
        QTest::newRow("save error stops the body at once")
            << Answer(200, "a") << true << url << QStringLiteral("missing/game.pak")
            << QStringList{begin0, "Error: Error saving file. (*)"} << false << true << true;
    }

    void downloadOutcomes() {
        QFETCH(ScriptedAnswer, answer);
        QFETCH(bool, serverUp);
        QFETCH(QString, url);
        QFETCH(QString, target);
        QFETCH(QStringList, expectedLog);
        QFETCH(bool, expectedResult);
        QFETCH(bool, expectedButton);
        QFETCH(bool, answered);

        TestHttpServer server;
        server.ServeAnswer(UpdatePath + url, answer);
        server.Serve(QStringLiteral("/files/update/elsewhere.pak"), "redirected content");
        Rig rig(AppDir(), serverUp ? server.Host() : DeadHost());
        WriteFile(AppDir() + QStringLiteral("game.pak"), OldContent);
        QVERIFY(QDir(AppDir()).mkdir(QStringLiteral("folder")));
        // The listing already holds game.pak and the folder. A download that succeeds replaces
        // game.pak under the same name, so the names must be equal afterwards whether the row
        // succeeds or fails.
        const QStringList before = Entries(AppDir());
        // An empty target has to stay empty. With the folder put in front it would become the path
        // of a directory, which is a different case.
        const QString targetPath = target.isEmpty() ? QString() : AppDir() + target;

        const vrx::DownloadOutcome outcome =
            rig.DownloadFile(url, targetPath, false, QFileInfo(target).fileName());

        QCOMPARE(outcome.Saved, expectedResult);
        CompareLog(rig.View.Log, expectedLog, rig.State.UpdateHost);
        QCOMPARE(rig.View.ButtonEnabled, expectedButton);
        QVERIFY(!outcome.Launcher);
        if (expectedResult) {
            // A negative DropAfter means that the connection is not cut. In the row that drops an
            // undeclared body of 3000 bytes after 10, the saved file must hold just those 10.
            const QByteArray arrived =
                answer.DropAfter >= 0 ? answer.Body.left(answer.DropAfter) : answer.Body;
            QCOMPARE(ReadFile(targetPath), arrived);
        } else {
            // A failure leaves the installation exactly as it was.
            QCOMPARE(ReadFile(AppDir() + QStringLiteral("game.pak")), OldContent);
        }
        QCOMPARE(Entries(AppDir()), before); // and no temporary file behind, whatever happened
        QVERIFY(!rig.Transfer.KeptPartials());
        if (answered) {
            QCOMPARE(rig.View.Progress, 0);
            QCOMPARE(rig.View.ProgressHistory.value(0), QStringLiteral("pos 0"));
        } else {
            QVERIFY(rig.View.ProgressHistory.isEmpty());
        }
        // An error status still counts as a request sent. Exactly one is expected, so neither a
        // retry nor a followed redirect would go unnoticed.
        const bool sent = serverUp && !url.isEmpty() && !target.isEmpty();
        QCOMPARE(server.Requests().size(), sent ? 1 : 0);
    }

    void downloadSendsTheLaunchersRequest() {
        TestHttpServer server;
        ScriptedAnswer withCookie = Answer(200, "first");
        // With Path=/ the cookie would apply to the second download too, so the missing Cookie
        // header on that request shows that none is remembered between transfers.
        withCookie.Headers.append(
            qMakePair(QByteArray("Set-Cookie"), QByteArray("session=abc; Path=/")));
        server.ServeAnswer(QStringLiteral("/files/update/maps/one.bsp"), withCookie);
        server.Serve(QStringLiteral("/files/update/maps/two.bsp"), "second");
        Rig rig(AppDir(), server.Host());

        QVERIFY(rig.DownloadFile(QStringLiteral("maps/one.bsp"),
                                 AppDir() + QStringLiteral("one.bsp"), false)
                    .Saved);
        QVERIFY(rig.DownloadFile(QStringLiteral("maps/two.bsp"),
                                 AppDir() + QStringLiteral("two.bsp"), false)
                    .Saved);

        QCOMPARE(server.Requests().size(), 2);
        for (const vrx::test::RecordedRequest &request : server.Requests()) {
            QCOMPARE(request.Method, QByteArray("GET"));
            QCOMPARE(request.Version, QByteArray("HTTP/1.1"));
            QCOMPARE(request.Header("Host"), server.Host().toUtf8());
            QCOMPARE(request.Header("User-Agent"),
                     QByteArray("Mozilla/3.0 (compatible; Indy Library)"));
            QCOMPARE(request.Header("Accept"), QByteArray("text/html, */*"));
            QCOMPARE(request.Header("Content-Type"), QByteArray("text/html"));
            // Asking for "identity" keeps the server from compressing the body, so the bytes
            // counted and saved are those of the file itself.
            QCOMPARE(request.Header("Accept-Encoding"), QByteArray("identity"));
            QVERIFY(!request.HasHeader("Cookie"));
            QVERIFY(!request.HasHeader("Authorization"));
            QVERIFY(!request.HasHeader("Range"));
            QVERIFY(!request.HasHeader("Content-Length"));
            QVERIFY(!request.HasHeader("Upgrade"));
        }
        QCOMPARE(server.Requests()[0].Target, QByteArray("/files/update/maps/one.bsp"));
        QCOMPARE(server.Requests()[1].Target, QByteArray("/files/update/maps/two.bsp"));
    }

    void quietDownloadMovesTheBarOnly() {
        TestHttpServer server;
        server.Serve(QStringLiteral("/files/update/quiet.bin"), QByteArray(5000, 'q'));
        Rig rig(AppDir(), server.Host());

        // A display name is given although the call is quiet, so the empty log shows that the
        // quiet flag holds the line back and not the lack of a name.
        QVERIFY(rig.DownloadFile(QStringLiteral("quiet.bin"),
                                 AppDir() + QStringLiteral("quiet.bin"), true,
                                 QStringLiteral("quiet.bin"))
                    .Saved);

        QVERIFY(rig.View.Log.isEmpty());
        QCOMPARE(rig.View.ProgressHistory.mid(0, 2), (QStringList{"pos 0", "max 5000"}));
        // How many steps lie in between depends on how the network splits the body, so only the
        // first two entries, the full size and the final reset are pinned down.
        QVERIFY(rig.View.ProgressHistory.contains(QStringLiteral("pos 5000")));
        QCOMPARE(rig.View.ProgressHistory.constLast(), QStringLiteral("pos 0"));
    }

    void largeFileStreamsWithRisingProgress() {
        // The 123 extra bytes keep the size from being a whole number of blocks, so a last, partly
        // filled piece must be written too. 8388731 / 1024 is just over 8192, which is the number
        // expected in the log.
        const qint64 size = 8 * 1024 * 1024 + 123;
        QByteArray content(size, Qt::Uninitialized);
        for (qint64 i = 0; i < size; ++i) {
            // The second term shifts the pattern by one at each block of 4096 bytes. Byte 0 is 0
            // and byte 4096 is 1, so a lost, repeated or swapped neighbouring block changes the
            // content.
            content[i] = char(i * 7 + i / 4096);
        }
        const QString source = Dir->filePath(QStringLiteral("served.bin"));
        WriteFile(source, content);
        TestHttpServer server;
        server.ServeFile(QStringLiteral("/files/update/big.bin"), source);
        Rig rig(AppDir(), server.Host());
        WriteFile(AppDir() + QStringLiteral("big.bin"), OldContent);

        QVERIFY(
            rig.DownloadFile(QStringLiteral("big.bin"), AppDir() + QStringLiteral("big.bin"), false)
                .Saved);

        QVERIFY(ReadFile(AppDir() + QStringLiteral("big.bin")) == content);
        QCOMPARE(rig.View.Log, QStringList{"Downloading:  (8192 Kb)"});
        qint64 last = 0;
        // The first two entries are "pos 0" and the maximum, and the last is the reset to 0. What
        // is left must rise strictly from above 0 to the full size, and there must be more than
        // one entry, or the file would have been reported in a single step.
        QStringList positions = rig.View.ProgressHistory.mid(2);
        QCOMPARE(positions.takeLast(), QStringLiteral("pos 0"));
        QVERIFY(positions.size() > 1);
        for (const QString &entry : positions) {
            const qint64 position = entry.mid(4).toLongLong();
            QVERIFY(position > last);
            last = position;
        }
        QCOMPARE(last, size);
    }

    void windowEventsRunWhileWaiting() {
        TestHttpServer server;
        server.Serve(QStringLiteral("/files/update/a.bin"), "content");
        Rig rig(AppDir(), server.Host());
        bool waiting = true;
        bool ranWhileWaiting = false;
        // The timer can fire only when an event loop runs. DownloadFile blocks this function, so
        // the lambda sees waiting as true only if the download handles events itself. Without
        // that, the window would freeze during a transfer.
        QTimer::singleShot(0, &server, [&] { ranWhileWaiting = waiting; });

        QVERIFY(rig.DownloadFile(QStringLiteral("a.bin"), AppDir() + "a.bin", false).Saved);
        waiting = false;

        QVERIFY(ranWhileWaiting);
    }

    void downloadFromAStockWebServer() {
        const QString tree = QStringLiteral(VRX_TEST_DATA_DIR "/httptransfer/tree");
        vrx::test::PythonHttpServer server;
        if (!server.Start(tree)) {
            QSKIP(qPrintable(server.Error()));
        }
        Rig rig(AppDir(), server.Host());
        const QString target = AppDir() + QStringLiteral("readme.txt");

        QVERIFY(rig.DownloadFile(QStringLiteral("sub/readme.txt"), target, false,
                                 QStringLiteral("readme.txt"))
                    .Saved);
        // Being quiet drops the "Downloading" line but not the errors, so this call still adds its
        // two lines to the log checked below.
        QVERIFY(!rig.DownloadFile(QStringLiteral("sub/absent.txt"),
                                  AppDir() + QStringLiteral("absent.txt"), true)
                     .Saved);

        QCOMPARE(ReadFile(target), ReadFile(tree + QStringLiteral("/files/update/sub/readme.txt")));
        QCOMPARE(rig.View.Log,
                 (QStringList{"Downloading: readme.txt (2 Kb)", "Error: 404: File not found.",
                              "http://" + server.Host() + "/files/update/sub/absent.txt"}));
        QVERIFY(!QFileInfo::exists(AppDir() + QStringLiteral("absent.txt")));
    }

    // ---- progress -------------------------------------------------------------------------

    void progressLineRounding_data() {
        QTest::addColumn<qint64>("declared");
        QTest::addColumn<QString>("kilobytes");
        // Exact halves go to the even neighbour: 1.5 and 2.5 both give 2, 3.5 gives 4, and 512
        // bytes, 0.5, give 0. Other values go to the nearest number, so 511 gives 0 and 1023 gives
        // 1.
        QTest::newRow("1536") << qint64(1536) << "2";
        QTest::newRow("2560") << qint64(2560) << "2";
        QTest::newRow("3584") << qint64(3584) << "4";
        QTest::newRow("511") << qint64(511) << "0";
        QTest::newRow("512") << qint64(512) << "0";
        QTest::newRow("1023") << qint64(1023) << "1";
        QTest::newRow("1024") << qint64(1024) << "1";
        QTest::newRow("0") << qint64(0) << "0";
        QTest::newRow("600 MiB") << qint64(600) * 1024 * 1024 << "614400";
    }

    void progressLineRounding() {
        QFETCH(qint64, declared);
        QFETCH(QString, kilobytes);
        FakeView view;
        vrx::TransferProgress progress(view, QStringLiteral("pak0.pak"), false);

        progress.Started(declared);

        QCOMPARE(view.Log,
                 QStringList{QStringLiteral("Downloading: pak0.pak (%1 Kb)").arg(kilobytes)});
        QCOMPARE(view.ProgressHistory,
                 (QStringList{"pos 0", QStringLiteral("max %1").arg(declared)}));
    }

    void progressEvents() {
        FakeView view;
        vrx::TransferProgress progress(view, QStringLiteral("pak0.pak"), true);

        progress.Started(1536);
        progress.Advanced(700);
        // The transfer ends at 700 of 1536 bytes, and the bar still goes back to 0 without first
        // being moved to its maximum.
        progress.Ended();

        QVERIFY(view.Log.isEmpty());
        QCOMPARE(view.ProgressHistory, (QStringList{"pos 0", "max 1536", "pos 700", "pos 0"}));
    }

    // ---- self-update divert ---------------------------------------------------------------

    void launcherIsDivertedWhenSigned() {
        const QByteArray build = "MZ new launcher build \x01\x02";
        const vrx::SigningKeyPair keys = vrx::GenerateSigningKeyPair();
        TestHttpServer server;
        server.Serve(QStringLiteral("/files/update/Launcher.exe"), build);
        server.Serve(QStringLiteral("/files/update/Launcher.exe.sig"), Sign(build, keys));
        Rig rig(AppDir(), server.Host(), QString::fromLatin1(keys.PublicKeyBase64));
        WriteFile(AppDir() + QStringLiteral("Launcher.exe"), "running launcher");

        const vrx::DownloadOutcome outcome = rig.DownloadFile(
            QStringLiteral("Launcher.exe"), AppDir() + QStringLiteral("Launcher.exe"), false,
            QStringLiteral("Launcher.exe"));

        QVERIFY(outcome.Saved);
        QVERIFY(outcome.Launcher);
        // The verified build is saved beside the running launcher, under its name with an
        // underscore added, and the running file keeps its bytes. outcome.Launcher is what tells
        // the caller that the download was handled this way.
        QCOMPARE(ReadFile(AppDir() + QStringLiteral("Launcher.exe_")), build);
        QCOMPARE(ReadFile(AppDir() + QStringLiteral("Launcher.exe")),
                 QByteArray("running launcher"));
        QCOMPARE(Entries(AppDir()), (QStringList{"Launcher.exe", "Launcher.exe_"}));
        QCOMPARE(rig.View.Log, QStringList{"Downloading: Launcher.exe (0 Kb)"});
        QVERIFY(!rig.View.ButtonEnabled);
        QCOMPARE(server.Requests().size(), 2);
        // The signature is requested second, after the build it belongs to. It is used in memory
        // only, as the folder listing above shows no .sig file.
        QCOMPARE(server.Requests()[1].Target, QByteArray("/files/update/Launcher.exe.sig"));
    }

    void launcherIsRefusedUnlessSigned_data() {
        QTest::addColumn<QByteArray>("served"); // the body of Launcher.exe
        QTest::addColumn<ScriptedAnswer>("signature");
        QTest::addColumn<int>("key"); // 0: the signing key, 1: another key, 2: none configured
        QTest::addColumn<QString>("expectedLine");

        const QByteArray build = "MZ new launcher build";
        const QString refused = QStringLiteral("Error: Launcher signature check failed. (*)");
        const QByteArray otherBuild = "MZ tampered launcher build";
        // The signature itself is valid and made with the configured key, but for other content,
        // so this row fails only if the signature is checked against the bytes that were
        // downloaded.
        QTest::newRow("signature of other bytes")
            << build << Answer(200, SignedBy(otherBuild, 0)) << 0 << refused;
        QTest::newRow("signed by another key")
            << build << Answer(200, SignedBy(build, 0)) << 1 << refused;
        QTest::newRow("no key configured")
            << build << Answer(200, SignedBy(build, 0)) << 2 << refused;
        QTest::newRow("signature missing") << build << Answer(404, "no") << 0
                                           << QStringLiteral("Error: Launcher signature check "
                                                             "failed. (signature not available: "
                                                             "HTTP 404)");
        QTest::newRow("signature garbage") << build << Answer(200, "not base64 !!") << 0 << refused;
        // A signature has its own limit of 4096 bytes, far below that of a manifest. 5000 bytes
        // exceed it, and the reason appears inside the signature error instead of as an
        // unavailable server.
        QTest::newRow("signature over 4 KiB")
            << build << Answer(200, QByteArray(5000, 'A')) << 0
            << QStringLiteral("Error: Launcher signature check failed. (signature not "
                              "available: The answer is larger than 4096 bytes)");
        QTest::newRow("signature cut short")
            << build << Dropped(SignedBy(build, 0), 20) << 0 << refused;
        // The signature is right for this one byte, yet the size check comes first and ends the
        // download before any signature is requested.
        QTest::newRow("launcher of 1 byte") << QByteArray("M") << Answer(200, SignedBy("M", 0)) << 0
                                            << QStringLiteral("Error: Load stream size error");
    }

    void launcherIsRefusedUnlessSigned() {
        QFETCH(QByteArray, served);
        QFETCH(ScriptedAnswer, signature);
        QFETCH(int, key);
        QFETCH(QString, expectedLine);

        TestHttpServer server;
        server.Serve(QStringLiteral("/files/update/Launcher.exe"), served);
        server.ServeAnswer(QStringLiteral("/files/update/Launcher.exe.sig"), signature);
        // Keys holds only two pairs, so the index 2 must not reach it. The conditional evaluates
        // just the branch it picks.
        const QString publicKey =
            key == 2 ? QString() : QString::fromLatin1(Keys(key).PublicKeyBase64);
        Rig rig(AppDir(), server.Host(), publicKey);
        if (key == 2) {
            // A launcher that holds updates to a key it does not have takes nothing.
            rig.Transfer.SetTrust(vrx::UpdateTrust::FromKeyText(QString(), false));
        }
        WriteFile(AppDir() + QStringLiteral("Launcher.exe"), "running launcher");

        const vrx::DownloadOutcome outcome = rig.DownloadFile(
            QStringLiteral("Launcher.exe"), AppDir() + QStringLiteral("Launcher.exe"), false);
        QVERIFY(!outcome.Saved);

        // No display name is passed, which leaves two spaces after the colon. The build is
        // received in full before it is judged, so its "Downloading" line comes before the
        // refusal.
        CompareLog(rig.View.Log, {QStringLiteral("Downloading:  (0 Kb)"), expectedLine},
                   server.Host());
        QVERIFY(rig.View.ButtonEnabled);
        QVERIFY(!outcome.Launcher);
        QCOMPARE(Entries(AppDir()), QStringList{"Launcher.exe"});
        QCOMPARE(ReadFile(AppDir() + QStringLiteral("Launcher.exe")),
                 QByteArray("running launcher"));
        // Without a key no signature could pass, so none is asked for.
        const bool signatureAskedFor =
            std::any_of(server.Requests().begin(), server.Requests().end(),
                        [](const auto &request) { return request.Target.endsWith(".sig"); });
        // Two kinds of row must not ask for a signature: the one without a key and the one whose
        // build is already rejected for its size. All others must.
        QCOMPARE(signatureAskedFor,
                 key != 2 && expectedLine != QLatin1String("Error: Load stream size error"));
    }

    void launcherNameInOtherCaseIsAPlainFile() {
#ifdef Q_OS_WIN
        QSKIP("Windows names ignore letter case: launcher.exe is the launcher there, as "
              "test_own_names shows");
#endif
        TestHttpServer server;
        server.Serve(QStringLiteral("/files/update/launcher.exe"), "plain file");
        Rig rig(AppDir(), server.Host());

        // The name is compared with letter case here, so this file takes the plain route: it is
        // saved under its own name, no signature is requested, and one request is all the server
        // sees.
        const vrx::DownloadOutcome outcome = rig.DownloadFile(
            QStringLiteral("launcher.exe"), AppDir() + QStringLiteral("launcher.exe"), false);

        QVERIFY(outcome.Saved);
        QVERIFY(!outcome.Launcher);
        QCOMPARE(Entries(AppDir()), QStringList{"launcher.exe"});
        QCOMPARE(ReadFile(AppDir() + QStringLiteral("launcher.exe")), QByteArray("plain file"));
        QCOMPARE(server.Requests().size(), 1);
    }

    // ---- server selection -----------------------------------------------------------------

    void primaryReachableFallbackNeverProbed() {
        QTcpServer primary;
        QTcpServer fallback;
        QVERIFY(primary.listen(QHostAddress::LocalHost, 0));
        QVERIFY(fallback.listen(QHostAddress::LocalHost, 0));
        // The rig needs no update host in the selection tests, since SelectServer and CheckServer
        // are given the hosts to try as arguments.
        Rig rig(AppDir(), QString());
        const QString primaryHost = QStringLiteral("127.0.0.1:%1").arg(primary.serverPort());

        const vrx::ServerChoice choice = rig.Servers.SelectServer(
            primaryHost, QStringLiteral("127.0.0.1:%1").arg(fallback.serverPort()));
        QCOMPARE(choice.Host, primaryHost);
        QCOMPARE(choice.Problems, QStringList());
        // Connections are queued in order: if ours is the first the fallback sees, the probe
        // never reached it.
        QTcpSocket marker;
        marker.connectToHost(QHostAddress::LocalHost, fallback.serverPort());
        QVERIFY(marker.waitForConnected(10000));
        QVERIFY(fallback.waitForNewConnection(10000));
        QTcpSocket *first = fallback.nextPendingConnection();
        // Both ends of a connection know its port numbers, so the far port of the first accepted
        // socket equals the marker's own port only if that socket is the marker. An earlier probe
        // would have come out of the queue first.
        QCOMPARE(first->peerPort(), marker.localPort());
    }

    void selectServerForms_data() {
        QTest::addColumn<QString>("primary"); // %PORT%: a listening port, %DEAD%: none
        QTest::addColumn<QString>("fallback");
        QTest::addColumn<bool>("ipv6");
        QTest::addColumn<int>("chosen"); // 0: primary, 1: fallback

        QTest::newRow("primary address:port") << "127.0.0.1:%PORT%"
                                              << "127.0.0.1:%DEAD%" << false << 0;
        QTest::newRow("primary name:port") << "localhost:%PORT%"
                                           << "127.0.0.1:%DEAD%" << false << 0;
        QTest::newRow("primary dead, fallback alive") << "127.0.0.1:%DEAD%"
                                                      << "127.0.0.1:%PORT%" << false << 1;
        // The word "port" is not a number, so this primary cannot be probed. It counts as one that
        // does not answer, and the choice moves on to the fallback.
        QTest::newRow("primary unreadable, fallback alive") << "127.0.0.1:port"
                                                            << "127.0.0.1:%PORT%" << false << 1;
        QTest::newRow("bracketed IPv6") << "[::1]:%PORT%"
                                        << "127.0.0.1:%DEAD%" << true << 0;
    }

    void selectServerForms() {
        QFETCH(QString, primary);
        QFETCH(QString, fallback);
        QFETCH(bool, ipv6);
        QFETCH(int, chosen);

        // A name may resolve to either loopback address first, so it gets a dual-stack one.
        const QHostAddress listenOn = ipv6 ? QHostAddress(QHostAddress::LocalHostIPv6)
                                      : primary.startsWith(QLatin1String("localhost"))
                                          ? QHostAddress(QHostAddress::Any)
                                          : QHostAddress(QHostAddress::LocalHost);
        QTcpServer alive;
        if (!alive.listen(listenOn, 0)) {
            QSKIP("no loopback listener for this address family");
        }
        // The text is taken by value, so it can be changed in place without touching the row's
        // data. It must be called after the listener is up: the dead port is picked while the live
        // one is taken, so the two cannot be the same.
        const auto fill = [&](QString setting) {
            return setting.replace(QStringLiteral("%PORT%"), QString::number(alive.serverPort()))
                .replace(QStringLiteral("%DEAD%"), QString::number(FreeLoopbackPort()));
        };
        primary = fill(primary);
        fallback = fill(fallback);
        Rig rig(AppDir(), QString());

        const vrx::ServerChoice choice = rig.Servers.SelectServer(primary, fallback);
        // The chosen host comes back exactly as it was written in the setting, with its port and,
        // for IPv6, its brackets.
        QCOMPARE(choice.Host, chosen == 0 ? primary : fallback);
        // A fallback that answers comes after the primary's reason.
        QCOMPARE(choice.Problems.size(), chosen);
    }

    // Each host that does not answer is named with its reason, in the order they were tried.
    void neitherServerAnswers_data() {
        QTest::addColumn<QString>("primary"); // %DEAD%: a refused port, %SILENT%: no answer
        QTest::addColumn<QString>("fallback");
        QTest::addColumn<QStringList>("problems");
        QTest::newRow("both refused")
            << "127.0.0.1:%DEAD%"
            << "localhost:%DEAD%"
            << QStringList{"Primary update host 127.0.0.1:%DEAD%: connection refused",
                           "Fallback update host localhost:%DEAD%: connection refused"};
        QTest::newRow("name not found")
            << "update.vrx-test.invalid"
            << "127.0.0.1:%DEAD%"
            << QStringList{"Primary update host update.vrx-test.invalid: name not found",
                           "Fallback update host 127.0.0.1:%DEAD%: connection refused"};
        QTest::newRow("no answer")
            << "127.0.0.1:%DEAD%"
            << "127.0.0.1:%SILENT%"
            << QStringList{"Primary update host 127.0.0.1:%DEAD%: connection refused",
                           "Fallback update host 127.0.0.1:%SILENT%: no answer within 1500 ms"};
        // An empty setting is reported as "not set" with no host in the line, while one that is
        // filled in but cannot be read is quoted back in full.
        QTest::newRow("unreadable and empty")
            << "127.0.0.1:port"
            << ""
            << QStringList{"Primary update host 127.0.0.1:port: not a host address",
                           "Fallback update host: not set"};
        // Valid ports run from 1 to 65535. Both values are numbers but lie outside that range, 0
        // below and 70000 above, and are turned down without a connection attempt.
        QTest::newRow("port out of range")
            << "127.0.0.1:0"
            << "[::1]:70000"
            << QStringList{"Primary update host 127.0.0.1:0: not a host address",
                           "Fallback update host [::1]:70000: not a host address"};
    }

    void neitherServerAnswers() {
        QFETCH(QString, primary);
        QFETCH(QString, fallback);
        QFETCH(QStringList, problems);
        // The lookup is tried here first because the expected line says "name not found". A
        // resolver that gives every name an address, or fails in some other way, would lead to a
        // different reason.
        if (primary.contains(QLatin1String(".invalid")) &&
            QHostInfo::fromName(primary).error() != QHostInfo::HostNotFound) {
            QSKIP("this machine's resolver does not answer for names that cannot exist");
        }
        // A listener whose accept queue is full drops further attempts unanswered.
        QTcpServer blackHole;
        blackHole.setListenBacklogSize(0);
        QVERIFY(blackHole.listen(QHostAddress::LocalHost, 0));
        // Pausing keeps Qt from accepting the filler, which would free its place in the queue. The
        // filler has to be connected before the probe runs, so that the probe is the one left
        // waiting.
        blackHole.pauseAccepting();
        QTcpSocket filler;
        filler.connectToHost(QHostAddress::LocalHost, blackHole.serverPort());
        QVERIFY(filler.waitForConnected(10000));
        const auto fill = [&](QString text) {
            // The hosts and the expected lines are filled in by separate calls and then compared
            // as text, so the dead port must be the same number each time. A freshly picked port
            // per call would not do here.
            return text.replace(QStringLiteral("%DEAD%"), QString::number(NoAnswer().Port()))
                .replace(QStringLiteral("%SILENT%"), QString::number(blackHole.serverPort()));
        };
        for (QString &problem : problems) {
            problem = fill(problem);
        }
        Rig rig(AppDir(), QString());

        const vrx::ServerChoice choice = rig.Servers.SelectServer(fill(primary), fill(fallback));

        QCOMPARE(choice.Host, std::nullopt);
        QCOMPARE(choice.Problems, problems);
        // The reasons are returned in the choice, and selecting a server writes nothing to the
        // log. Showing them is left to the caller.
        QVERIFY(rig.View.Log.isEmpty());
    }

    void probeSendsNothing() {
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost, 0));
        Rig rig(AppDir(), QString());

        QVERIFY(rig.Servers.CheckServer(QStringLiteral("127.0.0.1"), server.serverPort()));

        // The probe's wait may already have queued the connection.
        QVERIFY(server.hasPendingConnections() || server.waitForNewConnection(10000));
        QTcpSocket *probe = server.nextPendingConnection();
        // The probe may have closed its connection already, and waiting for a disconnection that
        // has happened would return false. Reading only after the connection has ended makes sure
        // that anything the probe sent would be seen.
        if (probe->state() == QAbstractSocket::ConnectedState) {
            QVERIFY(probe->waitForDisconnected(10000));
        }
        QCOMPARE(probe->readAll(), QByteArray());
        QVERIFY(!rig.Servers.CheckServer(QStringLiteral("127.0.0.1"), FreeLoopbackPort()));
        // Port 0 cannot be connected to. It has to give a plain false, like the refused port
        // above.
        QVERIFY(!rig.Servers.CheckServer(QStringLiteral("127.0.0.1"), 0));
        QVERIFY(rig.View.Log.isEmpty());
    }

    void probeWaitsItsWholeLimit() {
        // A listener whose accept queue is full drops further connection attempts, so the
        // probe's attempt goes unanswered, as with a host that swallows packets.
        QTcpServer blackHole;
        blackHole.setListenBacklogSize(0);
        QVERIFY(blackHole.listen(QHostAddress::LocalHost, 0));
        blackHole.pauseAccepting();
        QTcpSocket filler;
        filler.connectToHost(QHostAddress::LocalHost, blackHole.serverPort());
        QVERIFY(filler.waitForConnected(10000));
        Rig rig(AppDir(), QString());
        QElapsedTimer timer;
        timer.start();

        QVERIFY(!rig.Servers.CheckServer(QStringLiteral("127.0.0.1"), blackHole.serverPort()));

        // Only the lower bound is checked, because a busy machine may take longer. 1500 ms is the
        // limit named in the "no answer" reason, and a shorter time would mean that the probe gave
        // up early.
        QVERIFY2(timer.elapsed() >= 1500, qPrintable(QString::number(timer.elapsed())));
        QVERIFY(rig.View.Log.isEmpty());
    }

private:
    // The path ends in a slash, so the tests can append a file name directly.
    QString AppDir() const {
        return Dir->path() + QStringLiteral("/");
    }

    // The pairs are made on first use and kept for the whole run. This matters because the table
    // is signed in the _data function while the key is configured in the test itself, and both
    // must see the same pair. The index must be 0 or 1.
    static const vrx::SigningKeyPair &Keys(int which) {
        static const vrx::SigningKeyPair pairs[] = {vrx::GenerateSigningKeyPair(),
                                                    vrx::GenerateSigningKeyPair()};
        return pairs[which];
    }

    // SignFile reads from a path, so the content is written to a folder of its own first. That
    // folder is deleted on return and is not the one under test, so it cannot appear in the
    // listings the tests compare.
    QByteArray Sign(const QByteArray &content, const vrx::SigningKeyPair &keys) const {
        QTemporaryDir scratch;
        const QString path = scratch.filePath(QStringLiteral("signed.bin"));
        WriteFile(path, content);
        return vrx::SignFile(path, keys.SecretKeyBase64);
    }

    QByteArray SignedBy(const QByteArray &content, int which) const {
        return Sign(content, Keys(which));
    }

    // The folder exists before the first test runs. It is held by pointer so that cleanup can swap
    // in a new one, and paths taken from AppDir must not be kept from one test to the next.
    std::unique_ptr<QTemporaryDir> Dir = std::make_unique<QTemporaryDir>();
};

// The sockets and timers need an application object and its event handling but no display. The
// view is a fake, so the test can run without a desktop.
QTEST_GUILESS_MAIN(TestHttpTransfer)
#include "test_httptransfer.moc"
