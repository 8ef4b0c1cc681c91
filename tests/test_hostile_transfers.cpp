// A hostile server against the built launcher: a number it sends never becomes an allocation,
// and a transfer that only drips fails as one that stalls, for the manifest, its signature and
// a file alike. Each failure ends in the failed-update path with its reason in the log, and
// the installation is left as it was.
#include "settings/IniFile.h"
#include "support/Installation.h"
#include "support/LauncherProcess.h"
#include "support/Signing.h"
#include "support/TestFiles.h"
#include "support/TestHttpServer.h"
#include "support/TreeSnapshot.h"
#include "trust/Signature.h"

#include <QDateTime>
#include <QtTest>

using namespace vrx;
using namespace vrx::test;

Q_DECLARE_METATYPE(vrx::test::ScriptedAnswer)

namespace {

const QString Manifest = QStringLiteral("/files/update/vrxupdate.xml");

// The expiry is worked out at run time, thirty days ahead in UTC, so the manifest is still current
// whenever the test runs. Its version 34 is one above the Update=33 that Game writes, which gives
// the launcher a section to apply.
QByteArray ManifestText(const QByteArray &files) {
    const QByteArray expires =
        QDateTime::currentDateTimeUtc().addDays(30).toString(Qt::ISODate).toLatin1();
    return "<update expires='" + expires + "'><lastver>34</lastver><files ver='34'>" + files +
           "</files></update>";
}

// A game folder on the update host of the server, configured as given.
struct Game {
    explicit Game(const TestHttpServer &server, const QString &settings = {})
        : Launcher(Install.AppDir()) {
        Install.AddStandInGame();
        WriteFile(Install.Path(QStringLiteral("basevrx/vrxconfig.cfg")), "name player17\r\n");
        WriteFile(Install.Path(QStringLiteral("basevrx/autoexec.cfg")),
                  "exec vrxconfig.cfg\r\naaa\r\n");
        // The extra settings are appended right after the last fixed line, so they fall into the
        // same [LAUNCHER] section. Each must end with its own line break, as the callers'
        // "UpdateKey=%1\r\n" does.
        Install.WriteSettings(QStringLiteral("[LAUNCHER]\r\nPrimaryHost=%1\r\nUpdate=33\r\n%2")
                                  .arg(server.Host(), settings));
        WriteFile(Install.Path(QStringLiteral("data.pak")), "old data");
    }
    // Launcher is constructed from Install.AppDir(), and members are built in the order of their
    // declaration, so Install has to stay above Launcher.
    Installation Install;
    LauncherProcess Launcher;
};

// The pause of 2500 ms is shorter than the 3000 ms that StallTimeout=3 sets, so a limit on plain
// silence could be reset by each piece. The expected error therefore names the low rate, not a
// lack of bytes.
ScriptedAnswer Drip(const QByteArray &body) {
    ScriptedAnswer answer;
    answer.Body = body;
    answer.DripEveryMs = 2500;
    return answer;
}

} // namespace

class TestHostileTransfers : public QObject {
    Q_OBJECT

private slots:
    void hugeDeclaredLengthIsRefusedBeforeAnything_data();
    void hugeDeclaredLengthIsRefusedBeforeAnything();
    void dripFailsLikeAStall_data();
    void dripFailsLikeAStall();
};

void TestHostileTransfers::hugeDeclaredLengthIsRefusedBeforeAnything_data() {
    QTest::addColumn<bool>("keyed");
    QTest::newRow("without a key") << false;
    QTest::newRow("under a key") << true;
}

void TestHostileTransfers::hugeDeclaredLengthIsRefusedBeforeAnything() {
    QFETCH(bool, keyed);
    TestHttpServer server;
    ScriptedAnswer answer;
    answer.Body = ManifestText("<file>data.pak</file>");
    // The body is a small, well-formed manifest, so the refusal can only come from the declared
    // number. That number is also too large for 32 bits, while the limit in the expected log line
    // is 16777216 bytes, which is 16 MiB.
    answer.DeclaredLength = 100000000000;
    server.ServeAnswer(Manifest, answer);
    const SigningKeyPair keys = GenerateSigningKeyPair();
    Game game(
        server,
        keyed ? QStringLiteral("UpdateKey=%1\r\n").arg(QString::fromLatin1(keys.PublicKeyBase64))
              : QString());
    QVERIFY(game.Launcher.Install(!keyed));
    // Taken after the launcher is installed and before it is started, so what installing wrote
    // does not count as a change made by the failed update.
    const QMap<QString, QByteArray> before = TreeSnapshot(game.Install.AppDir());

    QVERIFY(game.Launcher.Start());
    QVERIFY2(game.Launcher.WaitForOutput("Error: Update failed!"),
             game.Launcher.Output().constData());
    // The process is stopped before its output and the folder are compared, so neither can still
    // change during the checks.
    game.Launcher.Kill();
    const QByteArray log = game.Launcher.Output();
    QVERIFY2(log.contains("Error: Update server not available. (The answer is larger than "
                          "16777216 bytes)\nError: Update failed!\n"),
             log.constData());
    QVERIFY(!log.contains("bad_alloc"));
    QCOMPARE(TreeSnapshot(game.Install.AppDir()), before);
    QCOMPARE(server.Requests().size(), 1); // the signature is never asked for
}

void TestHostileTransfers::dripFailsLikeAStall_data() {
    QTest::addColumn<QString>("dripping");
    QTest::addColumn<QByteArray>("expected");
    const QByteArray slow =
        "(Timeout was reached: fewer than 1024 bytes a second received for 3000 ms)";
    QTest::newRow("manifest") << Manifest
                              << "Error: Update server not available. " + slow +
                                     "\nError: Update failed!\n";
    // The reason for a missing signature stands inside a parenthesis that is already open, so
    // mid(1) drops the "(" of the shared text: "(Timeout was" becomes "Timeout was" after "not
    // available: ".
    QTest::newRow("signature") << Manifest + QStringLiteral(".sig")
                               << "Error: Update signature check failed. (signature not "
                                  "available: " +
                                      slow.mid(1) + "\nError: Update failed!\n";
    // A failed file ends the pass with "Update failed.", whereas a failed manifest or signature
    // ends it with "Error: Update failed!", since no section is begun then.
    QTest::newRow("file") << QStringLiteral("/files/update/data.pak")
                          << "Error: Update server not available. " + slow + "\nUpdate failed.\n";
}

void TestHostileTransfers::dripFailsLikeAStall() {
    QFETCH(QString, dripping);
    QFETCH(QByteArray, expected);
    const QByteArray data(200 * 1024, 'd');
    // The folder action stands after the file, so the creation of "after" shows that the section
    // went on past the failed download.
    const QByteArray manifest =
        ManifestText("<file " + FileFactsAttributes(data) + ">data.pak</file><crdir>after</crdir>");
    const SigningKeyPair keys = GenerateSigningKeyPair();
    TestHttpServer server;
    server.Serve(Manifest, manifest);
    server.Serve(Manifest + QStringLiteral(".sig"), SignBytes(manifest, keys.SecretKeyBase64));
    server.Serve(QStringLiteral("/files/update/data.pak"), data);
    // All three paths are first served in full, then the one named by the row is given a dripping
    // answer with the same bytes. The other two stay quick, so the expected error can only belong
    // to the slow transfer.
    const ScriptedAnswer drip =
        Drip(dripping == Manifest         ? manifest
             : dripping.endsWith(u".sig") ? SignBytes(manifest, keys.SecretKeyBase64)
                                          : data);
    server.ServeAnswer(dripping, drip);
    Game game(server, QStringLiteral("StallTimeout=3\r\nUpdateKey=%1\r\n")
                          .arg(QString::fromLatin1(keys.PublicKeyBase64)));
    QVERIFY(game.Launcher.Install());
    const QMap<QString, QByteArray> before = TreeSnapshot(game.Install.AppDir());

    QVERIFY(game.Launcher.Start());
    QVERIFY2(game.Launcher.WaitForOutput(expected), game.Launcher.Output().constData());
    if (dripping.endsWith(u".pak")) {
        // The section goes on after the failed file, and is not recorded.
        QVERIFY2(game.Launcher.WaitForOutput("after folder created."),
                 game.Launcher.Output().constData());
    }
    game.Launcher.Kill();
    QVERIFY(!game.Launcher.Output().contains("VRX sucessful updated!"));
    QMap<QString, QByteArray> after = TreeSnapshot(game.Install.AppDir());
    // Only the row with the dripping file gets as far as creating this folder. Removing a key that
    // is absent changes nothing, so one comparison serves all the rows.
    after.remove(QStringLiteral("after/"));
    // What did arrive of the file is kept aside for the next attempt, and nothing else.
    const QString partial = QStringLiteral(".vrx-") + Sha256Hex(data) + QStringLiteral(".part");
    // The name comes from the hash of the full content, not of the part received. Without a
    // dripping file there must be no such part. With one it may exist but is not demanded, and it
    // is taken out before the trees are compared.
    QVERIFY(dripping.endsWith(u".pak") || !after.contains(partial));
    after.remove(partial);
    QCOMPARE(after, before);
}

QTEST_GUILESS_MAIN(TestHostileTransfers)
#include "test_hostile_transfers.moc"
