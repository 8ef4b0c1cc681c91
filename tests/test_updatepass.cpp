// Whole start-ups against a loopback update server: the manifest decides what is applied,
// which numbers are recorded, what is logged and whether autostart may start the game.
#include "app/Launcher.h"
#include "core/LauncherState.h"
#include "core/Lifecycle.h"
#include "settings/IniFile.h"
#include "support/DeadPort.h"
#include "support/FakeView.h"
#include "support/Installation.h"
#include "support/Signing.h"
#include "support/StartupRun.h"
#include "support/TestFiles.h"
#include "support/TestHttpServer.h"
#include "trust/Signature.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace vrx;
using namespace vrx::test;

namespace {

// Both bodies are far below one kilobyte (14 and 15 bytes), which is why the expected download
// lines in the table read "(0 Kb)". Longer bodies could change those log lines.
const QByteArray ArenaMap = "arena map data";
const QByteArray Weapons = "zelkora weapons";

// Wraps the given elements in an update root whose expiry lies far ahead, so the results do not
// depend on the day the tests run. The children are inserted unescaped, so callers must pass
// finished XML.
QByteArray ManifestText(const QByteArray &children) {
    return "<?xml version='1.0'?>\n<update expires='2999-12-31T00:00:00Z'>\n" + children +
           "</update>\n";
}

// One step that creates maps and then downloads into it. The dir attribute is the place in the
// installation, the url attribute the place on the server: 'maps/' plus arena.map is requested as
// /files/update/maps/arena.map, the path pass() serves.
const QByteArray ArenaSection34 = "<files ver='34'>"
                                  "<crdir dir=''>maps</crdir>"
                                  "<file dir='maps\\' url='maps/'>arena.map</file>"
                                  "</files>";

// A complete installation whose update host is the given server.
void Prepare(Installation &install, const TestHttpServer &server,
             const QString &moreSettings = {}) {
    // No Update number is written unless the caller adds one. The launcher then treats a manifest
    // number of 33 as nothing newer and 34 as newer, and the rows of pass_data() are built around
    // that border.
    install.AddStandInGame();
    install.AddBaseFolder();
    // The extra settings are appended while the LAUNCHER section is still open, so a bare
    // "Update=33\r\n" lands in it. Each added line has to bring its own line ending. The hosts are
    // filled in before the text is appended, so a percent sign in the extra settings is left
    // alone.
    install.WriteSettings(QStringLiteral("[LAUNCHER]\r\nPrimaryHost=%1\r\nFallbackHost=%2\r\n")
                              .arg(server.Host(), NoAnswer().Host()) +
                          moreSettings);
}

} // namespace

// Each test scripts a loopback server with a manifest, builds a temporary installation pointing at
// it, runs one start-up and then inspects the fake view, the launcher state and the files on disk.
// The table behind pass() covers manifests that are handled within the pass, including an
// unreadable lastver. The other tests cover failed downloads, a new launcher that cannot start, a
// manifest that is not served, errors that end the start-up and the switch to the second host.
// Numbers are read back from the ini files after the run, so what counts is what was really saved.
class TestUpdatePass : public QObject {
    Q_OBJECT

private slots:
    void pass_data();
    void pass();
    void failedDownloadStopsGameLoopNotModLoop();
    void failedHandOffCountsAsFailedUpdate();
    void manifestNotLoaded();
    void uncaughtErrorsReachErrorBox_data();
    void uncaughtErrorsReachErrorBox();
    void fallbackHostServesWhenPrimaryIsDown();
};

// Each row pairs a manifest with the exact log and the state it must leave behind. Unless a row
// says otherwise, the game has no recorded number and an installed mod starts at 1.
void TestUpdatePass::pass_data() {
    QTest::addColumn<QByteArray>("manifest");
    QTest::addColumn<bool>("zelkora"); // the Zelkora mod installed with update 1
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("log");  // after "Checking for updates..."
    QTest::addColumn<QString>("recorded"); // "Update" afterwards; empty: never written
    // Compared only in rows that install the mod; in the others the value has no effect.
    QTest::addColumn<QString>("modRecorded");
    QTest::addColumn<bool>("autoStartReady");
    // False only where lastver cannot be read as a number.
    QTest::addColumn<bool>("timerArmed");

    const QStringList noArgs;
    // The manifest does hold a section 34, but lastver 33 is not newer, so the section is never
    // looked at: no folder, no download, no number written.
    QTest::newRow("nothing newer: autostart allowed")
        << ManifestText("<lastver>33</lastver>" + ArenaSection34) << false << noArgs
        << QStringList{"Updates not found."} << ""
        << "1" << true << true;
    // Differs from the row above in its argument, which alone keeps autostart off while the timer
    // is still armed.
    QTest::newRow("nothing newer after a self-update: no autostart")
        << ManifestText("<lastver>33</lastver>") << false << QStringList{"+selfupd"}
        << QStringList{"Updates not found."} << ""
        << "1" << false << true;
    QTest::newRow("one newer section applied")
        << ManifestText("<lastver>34</lastver>" + ArenaSection34) << false << noArgs
        << QStringList{"Updates found! Download...", "maps folder created.",
                       "Downloading: arena.map (0 Kb)", "VRX sucessful updated!"}
        << "34"
        << "1" << false << true;
    // Order is visible here: 34 downloads arena.map and 35 deletes it again. Run the other way
    // round, the file would survive. The number recorded is that of the last section, 35.
    QTest::newRow("two newer sections in document order")
        << ManifestText("<lastver>35</lastver>" + ArenaSection34 +
                        "<files ver='35'><delete dir='maps/'>arena.map</delete></files>")
        << false << noArgs
        << QStringList{"Updates found! Download...", "maps folder created.",
                       "Downloading: arena.map (0 Kb)", "arena.map deleted.",
                       "VRX sucessful updated!"}
        << "35"
        << "1" << false << true;
    // lastver 40 opens the update, but section 31 is not newer and is skipped, so the folder "old"
    // is not created. The recorded number comes from applied sections and not from lastver, hence
    // no 40 in the settings. Success is logged all the same, and autostart stays off.
    QTest::newRow("newer lastver without a newer section writes nothing")
        << ManifestText("<lastver>40</lastver><files ver='31'><crdir>old</crdir></files>") << false
        << noArgs << QStringList{"Updates found! Download...", "VRX sucessful updated!"} << ""
        << "1" << false << true;
    // Sections out of order must never move the installed number backwards.
    QTest::newRow("unordered sections keep the highest number")
        << ManifestText("<lastver>35</lastver>" + ArenaSection34 +
                        "<files ver='30'><crdir>old</crdir></files>")
        << false << noArgs
        << QStringList{"Updates found! Download...", "maps folder created.",
                       "Downloading: arena.map (0 Kb)", "VRX sucessful updated!"}
        << "34"
        << "1" << false << true;
    // A missing lastver reads as an empty text, the same as the empty element in the next row. The
    // conversion error ends up in the log and not in the error box, unlike a bad section number in
    // uncaughtErrorsReachErrorBox().
    QTest::newRow("lastver missing")
        << ManifestText("<files ver='34'/>") << false << noArgs
        << QStringList{"Error: ('' is not a valid integer value)"} << ""
        << "1" << false << false;
    QTest::newRow("lastver empty") << ManifestText("<lastver></lastver>") << false << noArgs
                                   << QStringList{"Error: ('' is not a valid integer value)"} << ""
                                   << "1" << false << false;
    QTest::newRow("lastver letters")
        << ManifestText("<lastver>abc</lastver>") << false << noArgs
        << QStringList{"Error: ('abc' is not a valid integer value)"} << ""
        << "1" << false << false;
    // Mod sections are weighed against the mod's own number, so 2 is applied over 1 although the
    // game has nothing newer. The empty dir puts the file directly into the mod's folder. Applying
    // a mod section also replaces the "Updates not found." line and blocks autostart.
    QTest::newRow("newer zelmod section")
        << ManifestText("<lastver>33</lastver><zelmod ver='2'>"
                        "<file dir='' url='zelkora/'>weapons.dat</file></zelmod>")
        << true << noArgs
        << QStringList{"Downloading: weapons.dat (0 Kb)", "Zelkora mod sucessful updated!"} << ""
        << "2" << false << true;
    // Only a higher number counts as newer: 1 against 1 leaves the folder "x" uncreated and
    // autostart allowed.
    QTest::newRow("zelmod equal to the installed number")
        << ManifestText("<lastver>33</lastver><zelmod ver='1'><crdir>x</crdir></zelmod>") << true
        << noArgs << QStringList{"Updates not found."} << ""
        << "1" << true << true;
    // As for the game, a mod step out of order never moves the recorded number backwards.
    QTest::newRow("unordered zelmod sections keep the highest number")
        << ManifestText("<lastver>33</lastver><zelmod ver='3'><crdir>three</crdir></zelmod>"
                        "<zelmod ver='2'><crdir>two</crdir></zelmod>")
        << true << noArgs
        << QStringList{"three folder created.", "Zelkora mod sucessful updated!",
                       "two folder created.", "Zelkora mod sucessful updated!"}
        << ""
        << "3" << false << true;
    // Reading 'seven' as a number would fail, so the clean log shows that the attribute is not
    // converted when the mod is absent.
    QTest::newRow("no Zelkora mod: zelmod ignored even with a bad number")
        << ManifestText("<lastver>33</lastver><zelmod ver='seven'><crdir>x</crdir></zelmod>")
        << false << noArgs << QStringList{"Updates not found."} << ""
        << "" << true << true;
}

void TestUpdatePass::pass() {
    QFETCH(QByteArray, manifest);
    QFETCH(bool, zelkora);
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, log);
    QFETCH(QString, recorded);
    QFETCH(QString, modRecorded);
    QFETCH(bool, autoStartReady);
    QFETCH(bool, timerArmed);

    // Every row gets the same three paths, whether it needs them or not. The server is declared
    // first and therefore destroyed last, so it outlives the run that talks to it.
    TestHttpServer server;
    server.Serve(QStringLiteral("/files/update/vrxupdate.xml"), manifest);
    server.Serve(QStringLiteral("/files/update/maps/arena.map"), ArenaMap);
    server.Serve(QStringLiteral("/files/update/zelkora/weapons.dat"), Weapons);

    Installation install;
    Prepare(install, server);
    if (zelkora) {
        install.AddMod(QStringLiteral("Zelkora"),
                       QStringLiteral("[MOD_INFO]\r\nname=Zelkora\r\nupdate=1\r\n"));
    }
    StartupRun run(install, arguments);
    run.Start();

    // Entries before this line are left out of the comparison. The check for a found index
    // matters: with -1 the next line would compare the whole log from its start.
    const int first = run.View.Log.indexOf(QStringLiteral("Checking for updates..."));
    QVERIFY(first >= 0);
    QCOMPARE(run.View.Log.mid(first + 1), log);
    // Rows with an unreadable lastver pass this too, because their error is only logged.
    QVERIFY(run.View.Errors.isEmpty());
    QVERIFY(run.View.ButtonEnabled);
    QCOMPARE(run.View.TimerArmed, timerArmed);
    QCOMPARE(run.State.AutoStartReady, autoStartReady);
    const IniFile settings(install.Path(QStringLiteral("basevrx/vrxsetup.ini")));
    // The empty default makes a key that was never written compare equal to an empty expectation.
    QCOMPARE(settings.ReadString(QStringLiteral("LAUNCHER"), QStringLiteral("Update"), {}),
             recorded);
    if (zelkora) {
        const IniFile nfo(install.Path(QStringLiteral("Mods/Zelkora/Mod.nfo")));
        QCOMPARE(nfo.ReadString(QStringLiteral("MOD_INFO"), QStringLiteral("update"), {}),
                 modRecorded);
    }
    // The expected log tells whether the file should be on disk. The row that downloads and then
    // deletes it is excluded.
    if (log.contains(QStringLiteral("Downloading: arena.map (0 Kb)")) &&
        !log.contains(QStringLiteral("arena.map deleted."))) {
        QCOMPARE(ReadFile(install.Path(QStringLiteral("maps/arena.map"))), ArenaMap);
    }
    // The value 2 singles out the row that downloads weapons.dat; the row ending at 3 only creates
    // folders.
    if (modRecorded == QLatin1String("2")) {
        QCOMPARE(ReadFile(install.Path(QStringLiteral("Mods/Zelkora/weapons.dat"))), Weapons);
    }
    // The downloaded manifest must not stay behind in the installation, whatever the outcome.
    QVERIFY(!QFile::exists(install.Path(QStringLiteral("vrxupdate.xml"))));
}

// A 404 inside section 34 is not fatal to that section, but it stops the game loop before 35. The
// failure also carries over to the mod loop, which still works through its section without saving
// a number.
void TestUpdatePass::failedDownloadStopsGameLoopNotModLoop() {
    TestHttpServer server;
    // The folders mark how far the pass got: "after" follows the failed file in the same section,
    // "second" belongs to the next one and "modfolder" to the mod. No path is served for
    // missing.pak, so its request fails.
    server.Serve(QStringLiteral("/files/update/vrxupdate.xml"),
                 ManifestText("<lastver>35</lastver>"
                              "<files ver='34'><file url='gone/'>missing.pak</file>"
                              "<crdir>after</crdir></files>"
                              "<files ver='35'><crdir>second</crdir></files>"
                              "<zelmod ver='2'><crdir>modfolder</crdir></zelmod>"));
    Installation install;
    // The number is written explicitly so that the later check can tell an untouched 33 from a
    // lost key, which would read as 0.
    Prepare(install, server, QStringLiteral("Update=33\r\n"));
    install.AddMod(QStringLiteral("Zelkora"),
                   QStringLiteral("[MOD_INFO]\r\nname=Zelkora\r\nupdate=1\r\n"));
    StartupRun run(install);
    run.Start();

    const QStringList &log = run.View.Log;
    QVERIFY(log.contains(QStringLiteral("Error: 404: File not found.")));
    QVERIFY(log.contains(QStringLiteral("Update failed.")));
    QVERIFY(log.contains(QStringLiteral("after folder created."))); // the section runs on
    QVERIFY(!log.contains(QStringLiteral("second folder created.")));
    QVERIFY(!log.contains(QStringLiteral("VRX sucessful updated!")));
    // The mod loop still applies its section but records nothing and claims no success.
    QVERIFY(log.contains(QStringLiteral("modfolder folder created.")));
    QVERIFY(!log.contains(QStringLiteral("Zelkora mod sucessful updated!")));
    QCOMPARE(log.last(), QStringLiteral("modfolder folder created."));
    QCOMPARE(IniFile(install.Path(QStringLiteral("basevrx/vrxsetup.ini")))
                 .ReadInteger(QStringLiteral("LAUNCHER"), QStringLiteral("Update"), 0),
             33);
    QCOMPARE(IniFile(install.Path(QStringLiteral("Mods/Zelkora/Mod.nfo")))
                 .ReadInteger(QStringLiteral("MOD_INFO"), QStringLiteral("update"), 0),
             1);
    QVERIFY(run.View.ButtonEnabled);
    QVERIFY(run.View.TimerArmed);
    QVERIFY(!run.State.AutoStartReady);
}

// Everything up to starting the new launcher succeeds, so the failure comes from the hand-off
// itself. It must then undo both the swapped file and the recorded number, and section 35 must not
// begin.
void TestUpdatePass::failedHandOffCountsAsFailedUpdate() {
#ifdef Q_OS_WIN
    QSKIP("on Windows the new launcher is started by update.bat after this process has ended, "
          "so its failure to start is not this pass's to see");
#endif
    // A correctly signed "launcher" that the system cannot run: the swap is undone.
    const SigningKeyPair keys = GenerateSigningKeyPair();
    // Holds the published build outside the installation, and is removed with its contents when
    // the test ends.
    QTemporaryDir published;
    const QString build = published.filePath(QStringLiteral("Launcher.exe"));
    const QByteArray program = "not a program at all\n";
    WriteFile(build, program);
    TestHttpServer server;
    // Kept in one variable because the signature below must cover exactly the bytes that are
    // served. The file attributes are likewise computed from the same bytes as the build.
    const QByteArray manifest =
        ManifestText("<lastver>35</lastver><files ver='34'><file " + FileFactsAttributes(program) +
                     ">Launcher.exe</file></files>"
                     "<files ver='35'><crdir>second</crdir></files>");
    server.Serve(QStringLiteral("/files/update/vrxupdate.xml"), manifest);
    server.Serve(QStringLiteral("/files/update/vrxupdate.xml.sig"),
                 SignBytes(manifest, keys.SecretKeyBase64));
    server.ServeFile(QStringLiteral("/files/update/Launcher.exe"), build);
    server.Serve(QStringLiteral("/files/update/Launcher.exe.sig"),
                 SignFile(build, keys.SecretKeyBase64));
    Installation install;
    // The public half must belong to the pair that signs the manifest and the build, otherwise the
    // test would not get as far as the hand-off.
    Prepare(install, server,
            QStringLiteral("Update=33\r\nUpdateKey=%1\r\n")
                .arg(QString::fromLatin1(keys.PublicKeyBase64)));
    // Differs from the published bytes, so the comparison after the run shows which of the two is
    // in place.
    WriteFile(install.Path(QStringLiteral("Launcher.exe")), "running launcher");
    StartupRun run(install);
    QVERIFY(!run.Start());

    const QStringList &log = run.View.Log;
    QVERIFY(log.contains(QStringLiteral("Lancher update begin")));
    // Only the beginning is compared, which leaves the wording of the reason open.
    QVERIFY(log.last().startsWith(QLatin1String("Error: ")));
    QVERIFY(!log.contains(QStringLiteral("VRX sucessful updated!")));
    QVERIFY(!QFile::exists(install.Path(QStringLiteral("second"))));
    QCOMPARE(ReadFile(install.Path(QStringLiteral("Launcher.exe"))),
             QByteArray("running launcher"));
    // The section's number is taken back, so the next start fetches the launcher again.
    QCOMPARE(IniFile(install.Path(QStringLiteral("basevrx/vrxsetup.ini")))
                 .ReadInteger(QStringLiteral("LAUNCHER"), QStringLiteral("Update"), 0),
             33);
    QVERIFY(run.View.ButtonEnabled);
    QVERIFY(run.View.TimerArmed);
    QVERIFY(!run.State.AutoStartReady);
}

void TestUpdatePass::manifestNotLoaded() {
    TestHttpServer server; // nothing scripted: the manifest is answered with 404
    Installation install;
    Prepare(install, server);
    StartupRun run(install);
    run.Start();
    // Skips the first two entries by position, so exactly these two must follow. A shorter log
    // yields an empty list and fails the comparison.
    QCOMPARE(run.View.Log.mid(2),
             (QStringList{"Error: 404: xml file not found.", "Error: Update failed!"}));
    QVERIFY(run.View.ButtonEnabled);
    QVERIFY(run.View.TimerArmed);
    QVERIFY(!run.State.AutoStartReady);
}

// An empty error text means that only the presence of one error is checked, not its wording.
void TestUpdatePass::uncaughtErrorsReachErrorBox_data() {
    QTest::addColumn<QByteArray>("manifest");
    QTest::addColumn<QString>("error");
    // lastver 34 is newer, so the pass goes on to the section and meets the missing number there.
    QTest::newRow("files section without ver")
        << ManifestText("<lastver>34</lastver><files><crdir>x</crdir></files>")
        << "'' is not a valid integer value";
    QTest::newRow("files section with a bad ver")
        << ManifestText("<lastver>34</lastver><files ver='3x'><crdir>x</crdir></files>")
        << "'3x' is not a valid integer value";
    // Written without ManifestText() because the closing tag has to be missing: lastver is still
    // open when update ends.
    QTest::newRow("not well-formed") << QByteArray("<update><lastver>34</update>") << "";
    // The second crdir shows that the section stops at the faulty action instead of going on, as
    // it does after a failed download.
    QTest::newRow("action with an element inside")
        << ManifestText("<lastver>34</lastver><files ver='34'><crdir>a<b/></crdir>"
                        "<crdir>never</crdir></files>")
        << "";
}

// These errors leave the update pass and end the start-up: Start() returns false, one message
// reaches the error box and the timer stays off. The same message is repeated in the log inside
// brackets.
void TestUpdatePass::uncaughtErrorsReachErrorBox() {
    QFETCH(QByteArray, manifest);
    QFETCH(QString, error);
    TestHttpServer server;
    server.Serve(QStringLiteral("/files/update/vrxupdate.xml"), manifest);
    Installation install;
    Prepare(install, server);
    StartupRun run(install);
    QVERIFY(!run.Start());
    QCOMPARE(run.View.Errors.size(), 1);
    if (!error.isEmpty()) {
        QCOMPARE(run.View.Errors.first(), error);
    }
    // The start does not stay stuck: the reason is in the log and the game can be started.
    QCOMPARE(run.View.Log.constLast(),
             QStringLiteral("Error: Start-up stopped. (") + run.View.Errors.first() + u')');
    QVERIFY(!run.View.TimerArmed);
    QVERIFY(run.View.ButtonEnabled);
    QVERIFY(!run.State.AutoStartReady);
    // Has weight in the row that names this folder; in the others it holds trivially.
    QVERIFY(!QFile::exists(install.Path(QStringLiteral("never"))));
    // Even where the section is numbered 34, breaking off inside it must leave the key unwritten.
    QCOMPARE(IniFile(install.Path(QStringLiteral("basevrx/vrxsetup.ini")))
                 .ReadString(QStringLiteral("LAUNCHER"), QStringLiteral("Update"), {}),
             QString());
}

// The reverse of the usual setup: the primary address does not answer and only the fallback has
// the manifest.
void TestUpdatePass::fallbackHostServesWhenPrimaryIsDown() {
    TestHttpServer server;
    server.Serve(QStringLiteral("/files/update/vrxupdate.xml"),
                 ManifestText("<lastver>33</lastver>"));
    Installation install;
    // Spelled out because Prepare() always puts the server first.
    install.AddStandInGame();
    install.AddBaseFolder();
    install.WriteSettings(QStringLiteral("[LAUNCHER]\r\nPrimaryHost=%1\r\nFallbackHost=%2\r\n")
                              .arg(NoAnswer().Host(), server.Host()));
    StartupRun run(install);
    run.Start();
    // The host that answered is kept in the state, not the one that is listed first.
    QCOMPARE(run.State.UpdateHost, server.Host());
    QCOMPARE(run.View.Log.last(), QStringLiteral("Updates not found."));
}

// Runs the tests with an event loop but without a graphical platform, which is enough because a
// fake view stands in for the window. The moc output is included below because the Q_OBJECT class
// is defined in this source file.
QTEST_GUILESS_MAIN(TestUpdatePass)
#include "test_updatepass.moc"
