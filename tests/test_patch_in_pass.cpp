// The patch path inside the update pass, on both systems: a signed manifest's patch is used
// against the installed bytes, a damaged one gives way to the whole file with one line, and an
// unsigned manifest's patch is never used (nothing vouches for it), so the whole file comes as
// it always did. The log is the whole story: every line after "Checking for updates...".
#include "settings/IniFile.h"
#include "support/Installation.h"
#include "support/Patches.h"
#include "support/Signing.h"
#include "support/StartupRun.h"
#include "support/TestFiles.h"
#include "support/TestHttpServer.h"
#include "support/TestPublisher.h"

#include <QDir>
#include <QtTest>

using namespace vrx;
using namespace vrx::test;

class TestPatchInPass : public QObject {
    Q_OBJECT

private slots:
    void fileComesThroughItsPatchOrWhole_data();
    void fileComesThroughItsPatchOrWhole();
};

// PATCH and FILE in the log lines are placeholders; the test puts the real sizes in once it has
// made the data.
void TestPatchInPass::fileComesThroughItsPatchOrWhole_data() {
    QTest::addColumn<bool>("signedManifest");
    QTest::addColumn<bool>("damaged");
    QTest::addColumn<QStringList>("log");
    QTest::addColumn<QStringList>("fetched");

    const QString patchUri = QStringLiteral("/files/update/34/p/data.pak.zst");
    const QString fileUri = QStringLiteral("/files/update/34/data.pak");
    QTest::newRow("signed: the patch")
        << true << false
        << QStringList{"Updates found! Download...", "Downloading: data.pak (PATCH Kb)",
                       "VRX sucessful updated!"}
        << QStringList{patchUri};
    // The patch is announced and requested before its checksum fails, so two download lines and
    // two requests are expected, the patch's first.
    QTest::newRow("signed, patch damaged: the whole file")
        << true << true
        << QStringList{"Updates found! Download...", "Downloading: data.pak (PATCH Kb)",
                       "Patch not used for data.pak: the patch could not be fetched (Checksum "
                       "mismatch: data.pak)",
                       "Downloading: data.pak (FILE Kb)", "VRX sucessful updated!"}
        << QStringList{patchUri, fileUri};
    // The manifest still lists the patch here; only the signature is absent, and the patch is not
    // even requested.
    QTest::newRow("unsigned: the whole file")
        << false << false
        << QStringList{"Updates found! Download...", "Downloading: data.pak (FILE Kb)",
                       "VRX sucessful updated!"}
        << QStringList{fileUri};
}

void TestPatchInPass::fileComesThroughItsPatchOrWhole() {
    QFETCH(bool, signedManifest);
    QFETCH(bool, damaged);
    QFETCH(QStringList, log);
    QFETCH(QStringList, fetched);

    const QByteArray old = NoiseBytes(3 << 20, 21);
    const QByteArray updated = EditedCopy(old, 22);
    const QByteArray patch = MakePatch(old, updated);
    QByteArray served = patch;
    // One bit is flipped in the served copy only. Its length stays as listed, so the size cannot
    // give the damage away and the digest has to.
    if (damaged) {
        served[served.size() / 2] = char(served[served.size() / 2] ^ 0x10);
    }
    // The same text is used signed and unsigned. It lists the facts of the intact patch, and its
    // base is the digest of the bytes installed below. The expiry lies far ahead so that the date
    // does not decide the outcome.
    const QByteArray manifest =
        "<?xml version='1.0'?><update expires='2999-12-31T00:00:00Z'><lastver>34</lastver>"
        "<files ver='34'><file url='34/' " +
        FileFactsAttributes(updated) + ">data.pak</file><patch base='" + Sha256Hex(old).toLatin1() +
        "' " + FileFactsAttributes(patch) + " url='34/p/'>data.pak.zst</patch></files></update>";
    TestHttpServer server;
    TestPublisher publisher;
    // The signed branch goes together with the key written to the settings further down; both hang
    // on signedManifest and must change together.
    if (signedManifest) {
        publisher.ServeManifest(server, manifest);
    } else {
        server.Serve(QStringLiteral("/files/update/vrxupdate.xml"), manifest);
    }
    server.Serve(QStringLiteral("/files/update/34/data.pak"), updated);
    server.Serve(QStringLiteral("/files/update/34/p/data.pak.zst"), served);

    Installation install;
    install.AddSettledGame(server.Host());
    // Update 33 is one below the manifest's lastver of 34, which makes release 34 due.
    install.WriteSettings(
        QStringLiteral("[LAUNCHER]\r\nPrimaryHost=%1\r\nUpdate=33\r\n").arg(server.Host()) +
        (signedManifest ? publisher.KeySetting() : QString()));
    // These bytes must be in place before the run starts, since the patch applies to them and to
    // no others.
    WriteFile(install.Path(QStringLiteral("data.pak")), old);

    StartupRun run(install);
    run.Start();

    QStringList expected;
    for (const QString &line : log) {
        // The line is const, so a copy is edited. The replacement heeds case, which leaves "Patch
        // not used" alone. Sizes are in units of 1024 bytes, rounded to nearest: 1536 bytes would
        // show as 2.
        expected << QString(line)
                        .replace(QLatin1String("PATCH"),
                                 QString::number(qRound64(patch.size() / 1024.0)))
                        .replace(QLatin1String("FILE"),
                                 QString::number(qRound64(updated.size() / 1024.0)));
    }
    // Everything after the marker is compared as one list, so an extra, missing or reordered line
    // fails the row.
    const qsizetype checking = run.View.Log.indexOf(QStringLiteral("Checking for updates..."));
    QCOMPARE(run.View.Log.mid(checking + 1), expected);
    QStringList asked;
    for (const RecordedRequest &request : server.Requests()) {
        // Manifest and signature requests are left out because they differ between signed and
        // unsigned rows. The rest keep their order and repeats, so fetching a file twice would
        // fail.
        if (!request.Target.endsWith("vrxupdate.xml") && !request.Target.endsWith(".sig")) {
            asked << QString::fromLatin1(request.Target);
        }
    }
    QCOMPARE(asked, fetched);
    // The content is the same whichever way it came, by patch or whole.
    QVERIFY(ReadFile(install.Path(QStringLiteral("data.pak"))) == updated);
    // Nothing kept aside once the file is in place.
    QCOMPARE(
        QDir(install.AppDir()).entryList({QStringLiteral(".vrx-*")}, QDir::Files | QDir::Hidden),
        QStringList());
    // Still reading 33 would mean the update was not recorded, and the default of 0 marks a
    // missing entry.
    QCOMPARE(IniFile(install.Path(QStringLiteral("basevrx/vrxsetup.ini")))
                 .ReadInteger(QStringLiteral("LAUNCHER"), QStringLiteral("Update"), 0),
             34);
}

QTEST_MAIN(TestPatchInPass)
#include "test_patch_in_pass.moc"
