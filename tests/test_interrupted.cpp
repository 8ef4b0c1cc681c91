// The built launcher killed at the worst moments, then started again: during a download, between
// the files of a section and in the middle of its own hand-off. The next start leaves nothing
// behind, never counts a section whose files are not all there, and ends with the intended
// launcher in place.
#include "settings/IniFile.h"
#include "support/Installation.h"
#include "support/LauncherProcess.h"
#include "support/Signing.h"
#include "support/TestFiles.h"
#include "support/TestHttpServer.h"
#include "trust/Signature.h"

#include <QDirIterator>
#include <QSignalSpy>
#include <QtTest>

#include <csignal>

using namespace vrx;
using namespace vrx::test;

namespace {

QByteArray Manifest(const QByteArray &sections) {
    return "<?xml version='1.0'?><update expires='2999-12-31T00:00:00Z'><lastver>34</lastver>" +
           sections + "</update>";
}

qint32 Recorded(const Installation &install) {
    return IniFile(install.Path(QStringLiteral("basevrx/vrxsetup.ini")))
        .ReadInteger(QStringLiteral("LAUNCHER"), QStringLiteral("Update"), 0);
}

// What a run of the launcher may leave that no later start should find.
QStringList Leftovers(const QString &folder) {
    QStringList found;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString name = QFileInfo(it.next()).fileName();
        if (name.endsWith(QLatin1String(".tmp")) || name == QLatin1String("Launcher.exe_") ||
            name == QLatin1String("Launcher.exe~") || name.endsWith(QLatin1String(".part"))) {
            found << name;
        }
    }
    return found;
}

// An installation whose update host is the server, with the built launcher in it. Without a
// key among the settings, the launcher is the one built for servers that do not sign: what is
// tested then is what a kill leaves, not whom the launcher believes.
void Prepare(Installation &install, const TestHttpServer &server, LauncherProcess &launcher,
             const QString &moreSettings = {}) {
    install.AddStandInGame();
    WriteFile(install.Path(QStringLiteral("basevrx/vrxconfig.cfg")), "name player5\r\n");
    WriteFile(install.Path(QStringLiteral("basevrx/autoexec.cfg")), "aaa\r\n");
    install.WriteSettings(
        QStringLiteral("[LAUNCHER]\r\nPrimaryHost=%1\r\nUpdate=33\r\n").arg(server.Host()) +
        moreSettings);
    QVERIFY(launcher.Install(!moreSettings.contains(QLatin1String("UpdateKey="))));
}

// Version 34 of one file, data/big.pak, whose body stops after its first kilobyte for as long
// as the server runs: a launcher that fetches it stays in the middle of the download.
void ServeHeldDownload(TestHttpServer &server, const QByteArray &body) {
    server.Serve(QStringLiteral("/files/update/vrxupdate.xml"),
                 Manifest("<files ver='34'><file dir='data\\'>big.pak</file></files>"));
    ScriptedAnswer held;
    held.Body = body;
    held.HoldAfter = 1000;
    server.ServeAnswer(QStringLiteral("/files/update/big.pak"), held);
}

// The next start after a kill, on a good day: the held file is served whole, takes its place,
// and nothing the killed run left is found.
void UpdatesOnAGoodDay(LauncherProcess &again, TestHttpServer &server, const Installation &install,
                       const QByteArray &body) {
    server.Serve(QStringLiteral("/files/update/big.pak"), body);
    QVERIFY(again.Start());
    QVERIFY2(again.WaitForOutput("VRX sucessful updated!"), again.Output().constData());
    QCOMPARE(Leftovers(install.AppDir()), QStringList());
    QCOMPARE(ReadFile(install.Path(QStringLiteral("data/big.pak"))), body);
}

// Until the launcher has a temporary file open in the folder: the body is being written.
bool WaitForTemporaryFile(qint64 pid, const QString &folder) {
    return QTest::qWaitFor(
        [&] {
            QDirIterator fds(QStringLiteral("/proc/%1/fd").arg(pid),
                             QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
            while (fds.hasNext()) {
                const QString target = QFile::symLinkTarget(fds.next());
                if (target.startsWith(folder) && (target.contains(QLatin1String(".vrx-")) ||
                                                  target.endsWith(QLatin1String("(deleted)")))) {
                    return true;
                }
            }
            return false;
        },
        60000);
}

} // namespace

class TestInterrupted : public QObject {
    Q_OBJECT

private slots:
    void killedDuringADownload_data();
    void killedDuringADownload();
    void killedBetweenTheFilesOfASection();
    void killedDuringTheHandOff();
    void tidyEndSparesTheWalkUntilARunIsKilled();
    void deferredWriteErrorRecordsNothing_data();
    void deferredWriteErrorRecordsNothing();
};

void TestInterrupted::killedDuringADownload_data() {
    QTest::addColumn<bool>("anonymousFiles"); // the file system offers O_TMPFILE
    QTest::newRow("anonymous temporary file") << true;
    QTest::newRow("named temporary file") << false;
}

void TestInterrupted::killedDuringADownload() {
    QFETCH(bool, anonymousFiles);
    const QByteArray body(300 * 1024, 'b');
    TestHttpServer server;
    ServeHeldDownload(server, body);
    Installation install;
    LauncherProcess launcher(install.AppDir());
    Prepare(install, server, launcher);
    WriteFile(install.Path(QStringLiteral("data/big.pak")), "old");
    if (!anonymousFiles) {
        launcher.UseFaultShim(QStringLiteral("VRX_SHIM_NO_TMPFILE"), QStringLiteral("1"));
    }

    QVERIFY(launcher.Start());
    QVERIFY2(WaitForTemporaryFile(launcher.Pid(), install.Path(QStringLiteral("data"))),
             launcher.Output().constData());
    launcher.Kill();
    QCOMPARE(Leftovers(install.AppDir()).size(), anonymousFiles ? 0 : 1);
    QCOMPARE(ReadFile(install.Path(QStringLiteral("data/big.pak"))), QByteArray("old"));

    LauncherProcess again(install.AppDir());
    UpdatesOnAGoodDay(again, server, install, body);
    if (QTest::currentTestFailed()) {
        return;
    }
    QTRY_COMPARE_WITH_TIMEOUT(Recorded(install), 34, 60000);
}

// The number of a section is recorded only once all of its files are on the disk, so a section
// cut short is applied again, whole, at the next start.
void TestInterrupted::killedBetweenTheFilesOfASection() {
    TestHttpServer server;
    server.Serve(QStringLiteral("/files/update/vrxupdate.xml"),
                 Manifest("<files ver='34'><file>one.pak</file><file>two.pak</file></files>"));
    server.Serve(QStringLiteral("/files/update/one.pak"), "first file");
    ScriptedAnswer held;
    held.Body = "second file";
    held.HoldBeforeHeaders = true;
    server.ServeAnswer(QStringLiteral("/files/update/two.pak"), held);
    Installation install;
    LauncherProcess launcher(install.AppDir());
    Prepare(install, server, launcher);
    QSignalSpy heldSpy(&server, &TestHttpServer::Held);

    QVERIFY(launcher.Start());
    QVERIFY(heldSpy.wait(60000));
    QCOMPARE(heldSpy.constFirst().constFirst().toString(), QStringLiteral("/files/update/two.pak"));
    // The second file is asked for while the first is still on its way: killed once the first
    // is in place.
    QTRY_COMPARE_WITH_TIMEOUT(ReadFile(install.Path(QStringLiteral("one.pak"))),
                              QByteArray("first file"), 60000);
    launcher.Kill();
    QCOMPARE(Recorded(install), 33);

    server.Serve(QStringLiteral("/files/update/two.pak"), "second file");
    LauncherProcess again(install.AppDir());
    QVERIFY(again.Start());
    QVERIFY2(again.WaitForOutput("VRX sucessful updated!"), again.Output().constData());
    QCOMPARE(ReadFile(install.Path(QStringLiteral("two.pak"))), QByteArray("second file"));
    QTRY_COMPARE_WITH_TIMEOUT(Recorded(install), 34, 60000);
}

// Killed right after the new launcher took the launcher's name, before it was started: the
// section is not recorded yet. The next start is the new launcher, in place: it finds the record
// the hand-off left, records the section and finds nothing more to do.
void TestInterrupted::killedDuringTheHandOff() {
    const QString built = qEnvironmentVariable("VRX_LAUNCHER_EXE");
    const QByteArray newBuild = ReadFile(built) + "\nVRX published build\n";
    const SigningKeyPair keys = GenerateSigningKeyPair();
    TestHttpServer server;
    const QByteArray manifest = Manifest("<files ver='34'><file " + FileFactsAttributes(newBuild) +
                                         ">Launcher.exe</file></files>");
    server.Serve(QStringLiteral("/files/update/vrxupdate.xml"), manifest);
    server.Serve(QStringLiteral("/files/update/vrxupdate.xml.sig"),
                 SignBytes(manifest, keys.SecretKeyBase64));
    server.Serve(QStringLiteral("/files/update/Launcher.exe"), newBuild);
    server.Serve(QStringLiteral("/files/update/Launcher.exe.sig"),
                 SignBytes(newBuild, keys.SecretKeyBase64));
    Installation install;
    LauncherProcess launcher(install.AppDir());
    Prepare(install, server, launcher,
            QStringLiteral("UpdateKey=%1\r\n").arg(QString::fromLatin1(keys.PublicKeyBase64)));
    launcher.UseFaultShim(QStringLiteral("VRX_SHIM_STOP_AFTER_RENAME_TO"),
                          QStringLiteral("Launcher.exe"));

    QVERIFY(launcher.Start());
    QVERIFY2(launcher.WaitUntilStopped(), launcher.Output().constData());
    launcher.Kill();
    QCOMPARE(ReadFile(launcher.Program()), newBuild); // the swap itself is one rename
    QCOMPARE(Recorded(install), 33);

    LauncherProcess again(install.AppDir());
    QVERIFY(again.Start());
    QVERIFY2(again.WaitForOutput("Updates not found."), again.Output().constData());
    QVERIFY(!again.Output().contains("Lancher update begin"));
    QCOMPARE(Recorded(install), 34);
    QCOMPARE(ReadFile(launcher.Program()), newBuild);
    QCOMPARE(Leftovers(install.AppDir()), QStringList());
    QVERIFY(!QFile::exists(install.Path(QStringLiteral("Launcher.handoff"))));
}

// A run that ends by itself with nothing left behind records so, and the next start does not
// walk the game folder. A run killed after that start took the record away is walked for.
void TestInterrupted::tidyEndSparesTheWalkUntilARunIsKilled() {
    TestHttpServer server;
    server.Serve(QStringLiteral("/files/update/vrxupdate.xml"),
                 "<?xml version='1.0'?><update expires='2999-12-31T00:00:00Z'><lastver>33</lastver>"
                 "</update>");
    Installation install;
    LauncherProcess launcher(install.AppDir());
    Prepare(install, server, launcher);
    const QString record = install.Path(QStringLiteral("Launcher.tidy"));
    const QString planted = install.Path(QStringLiteral("maps/.vrx-00000000beef.tmp"));
    const auto runToItsEnd = [&] {
        LauncherProcess run(install.AppDir());
        return run.Start() && run.WaitForExit() && run.ExitCode() == 0 &&
               run.Output().contains("Updates not found.");
    };

    QVERIFY(runToItsEnd());
    QVERIFY(QFileInfo(record).isFile());
    WriteFile(planted, "as if a run had left it");
    QVERIFY(runToItsEnd());
    QVERIFY2(QFile::exists(planted), "a start after a tidy end walked the game folder");
    QVERIFY(QFileInfo(record).isFile());

    // Killed in the middle of a download: its start took the record away.
    const QByteArray body(300 * 1024, 'b');
    ServeHeldDownload(server, body);
    LauncherProcess killed(install.AppDir());
    killed.UseFaultShim(QStringLiteral("VRX_SHIM_NO_TMPFILE"), QStringLiteral("1"));
    QVERIFY(killed.Start());
    QVERIFY2(WaitForTemporaryFile(killed.Pid(), install.Path(QStringLiteral("data"))),
             killed.Output().constData());
    killed.Kill();
    QVERIFY(!QFile::exists(record));
    QCOMPARE(Leftovers(install.AppDir()).size(), 2);

    LauncherProcess again(install.AppDir());
    UpdatesOnAGoodDay(again, server, install, body);
}

// The disk takes the files but cannot make them durable: the section's number is not recorded,
// so the next start applies it again instead of trusting files that may not be there. The
// error may come from a file's own sync, started while it waited for its turn, which the
// system reports to that sync alone, or from the sync of the folder at the section's end.
void TestInterrupted::deferredWriteErrorRecordsNothing_data() {
    QTest::addColumn<QString>("call");    // the shim's variable for the sync that fails
    QTest::addColumn<QString>("failing"); // which of its calls fail
    QTest::addColumn<int>("megabytes");   // of each of the two files
    QTest::newRow("the folder's sync at the end") << "VRX_SHIM_FSYNC_FAILS"
                                                  << "1" << 0;
    QTest::newRow("a file's sync on its way") << "VRX_SHIM_FDATASYNC_FAILS"
                                              << "worker" << 20;
    QTest::newRow("every file's sync") << "VRX_SHIM_FDATASYNC_FAILS"
                                       << "1" << 0;
}

void TestInterrupted::deferredWriteErrorRecordsNothing() {
    QFETCH(QString, call);
    QFETCH(QString, failing);
    QFETCH(int, megabytes);
    // Large enough to be still on their way to the disk when their turn comes.
    const QByteArray one = QByteArray(megabytes << 20, 'a') + "first file";
    const QByteArray two = QByteArray(megabytes << 20, 'b') + "second file";
    TestHttpServer server;
    server.Serve(QStringLiteral("/files/update/vrxupdate.xml"),
                 Manifest("<files ver='34'><file " + FileFactsAttributes(one) +
                          ">one.pak</file><file " + FileFactsAttributes(two) +
                          ">two.pak</file><file>three.pak</file></files>"));
    server.Serve(QStringLiteral("/files/update/one.pak"), one);
    server.Serve(QStringLiteral("/files/update/two.pak"), two);
    server.Serve(QStringLiteral("/files/update/three.pak"), "last file");
    Installation install;
    LauncherProcess launcher(install.AppDir());
    Prepare(install, server, launcher);
    launcher.UseFaultShim(call, failing);

    QVERIFY(launcher.Start());
    QVERIFY2(launcher.WaitForOutput("Update failed."), launcher.Output().constData());
    launcher.Kill();
    QVERIFY2(launcher.Output().contains("Error: Error saving file. (Input/output error)"),
             launcher.Output().constData());
    QVERIFY(!launcher.Output().contains("VRX sucessful updated!"));
    QCOMPARE(Recorded(install), 33);
}

QTEST_GUILESS_MAIN(TestInterrupted)
#include "test_interrupted.moc"
