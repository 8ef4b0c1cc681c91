// A changed file brought up to date through a patch against the installed bytes, by the built
// launcher against nginx: far fewer bytes on the wire than the file, and the file's own bytes
// in place. Whatever keeps the patch from being used, the whole file follows in the same start,
// with one line that says why, and the next start finds nothing to do.
#include "settings/IniFile.h"
#include "support/Installation.h"
#include "support/LauncherProcess.h"
#include "support/NginxServer.h"
#include "support/Patches.h"
#include "support/Signing.h"
#include "support/SmallDisk.h"
#include "support/TestFiles.h"
#include "support/TestPublisher.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

using namespace vrx;
using namespace vrx::test;

namespace {

constexpr qint64 MiB = 1024 * 1024;
const QByteArray FileUri = "/files/update/34/maps/big.pak";
const QByteArray PatchUri = "/files/update/34/patches/maps/big.pak.zst";

// One release: the new file, and what the manifest and the server say of its patch.
struct Release {
    QByteArray NewBytes;
    bool ListsPatch = true;
    QByteArray Base;        // the bytes the listed patch claims to apply to
    QByteArray ListedPatch; // the patch whose size and digest are listed
    QByteArray ServedPatch; // what the server holds at its place; null: nothing (404)
};

QByteArray ManifestOf(const Release &release) {
    QByteArray section = "<crdir>maps</crdir><file dir='maps\\' url='34/maps/' " +
                         FileFactsAttributes(release.NewBytes) + ">big.pak</file>";
    if (release.ListsPatch) {
        section += "<patch dir='maps\\' base='" + Sha256Hex(release.Base).toLatin1() + "' size='" +
                   QByteArray::number(release.ListedPatch.size()) + "' sha256='" +
                   Sha256Hex(release.ListedPatch).toLatin1() +
                   "' url='34/patches/maps/'>big.pak.zst</patch>";
    }
    return "<?xml version='1.0'?><update expires='2999-12-31T00:00:00Z'><lastver>34</lastver>"
           "<files ver='34'>" +
           section + "</files></update>";
}

// The server's tree for the release, signed by publisher.
void Serve(const QString &tree, const Release &release, const TestPublisher &publisher) {
    const QByteArray manifest = ManifestOf(release);
    WriteFile(tree + "/files/update/vrxupdate.xml", manifest);
    WriteFile(tree + "/files/update/vrxupdate.xml.sig",
              SignBytes(manifest, publisher.Keys.SecretKeyBase64));
    WriteFile(tree + QString::fromLatin1(FileUri), release.NewBytes);
    if (!release.ServedPatch.isNull()) {
        WriteFile(tree + QString::fromLatin1(PatchUri), release.ServedPatch);
    }
}

// What one start of the launcher came to.
struct Start {
    QByteArray Output;
    QList<NginxRequest> Requests;

    qint64 SentFor(const QByteArray &uri) const {
        qint64 sent = 0;
        for (const NginxRequest &request : Requests) {
            sent += request.Uri == uri ? request.BodyBytesSent : 0;
        }
        return sent;
    }
    int AskedFor(const QByteArray &uri) const {
        int asked = 0;
        for (const NginxRequest &request : Requests) {
            asked += request.Uri == uri ? 1 : 0;
        }
        return asked;
    }
};

Start RunLauncher(const Installation &install, NginxServer &nginx) {
    Start start;
    const qsizetype before = nginx.Requests().size();
    LauncherProcess launcher(install.AppDir());
    if (!launcher.Install() || !launcher.Start()) {
        return start;
    }
    const bool ended = QTest::qWaitFor(
        [&] {
            const QByteArray seen = launcher.Output();
            return seen.contains("VRX sucessful updated!") || seen.contains("Updates not found.") ||
                   seen.contains("Update failed.");
        },
        240000);
    if (!ended) {
        qWarning("the launcher did not end its update within 240 s");
    }
    start.Output = launcher.Output();
    launcher.Kill();
    nginx.WaitUntilIdle();
    start.Requests = nginx.Requests().mid(before);
    return start;
}

// Files the launcher keeps aside while it works, left in the file's folder.
QStringList LeftAside(const Installation &install) {
    return QDir(install.Path(QStringLiteral("maps")))
        .entryList({QStringLiteral(".vrx-*")}, QDir::Files | QDir::Hidden);
}

// nginx serving the release's tree, with its access log, so a test counts what was sent.
bool StartLogged(NginxServer &nginx, const QString &tree) {
    NginxServer::Settings settings;
    settings.AccessLog = true;
    return nginx.Start(tree, settings);
}

// An installation at update 33 that trusts the publisher's key and asks nginx for updates.
void Settle(Installation &install, const NginxServer &nginx, const TestPublisher &publisher) {
    install.AddSettledGame(nginx.Host());
    install.WriteSettings(
        QStringLiteral("[LAUNCHER]\r\nPrimaryHost=%1\r\nUpdate=33\r\n").arg(nginx.Host()) +
        publisher.KeySetting());
}

} // namespace

class TestPatchedUpdate : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void fileComesThroughItsPatchOrWhole_data();
    void fileComesThroughItsPatchOrWhole();
    void patchLeftByAnEndedStartIsTakenUp_data();
    void patchLeftByAnEndedStartIsTakenUp();
    void fullDiskDuringTheRebuildFetchesTheWholeFile();

private:
    // Checks what every row ends with: the signed bytes in place, nothing left aside, the
    // update recorded, and a second start that fetches nothing.
    void CheckEnd(const Installation &install, NginxServer &nginx, const Start &first);

    QByteArray Old;
    QByteArray New;
    QByteArray Other; // what a player's damaged or modified copy holds instead
    QByteArray Patch;
};

void TestPatchedUpdate::initTestCase() {
    Old = NoiseBytes(8 * MiB, 11);
    New = EditedCopy(Old, 12);
    Other = EditedCopy(Old, 13);
    Patch = MakePatch(Old, New);
    QVERIFY2(Patch.size() * 10 < New.size(), "a patch far smaller than the file");
}

void TestPatchedUpdate::fileComesThroughItsPatchOrWhole_data() {
    QTest::addColumn<QByteArray>("installed"); // null: no file there
    QTest::addColumn<bool>("listsPatch");
    QTest::addColumn<QByteArray>("base");
    QTest::addColumn<QByteArray>("listedPatch");
    QTest::addColumn<QByteArray>("servedPatch");
    // The reason the patch was not used, as a pattern; empty: it was used.
    QTest::addColumn<QString>("why");
    const auto exactly = [](const char *text) {
        return QRegularExpression::escape(QString::fromLatin1(text));
    };

    QByteArray damaged = Patch;
    damaged[damaged.size() / 2] = char(damaged[damaged.size() / 2] ^ 0x01);
    // Made against other bytes, but listed for the installed ones: its own digest is right,
    // and what it rebuilds is not the file.
    const QByteArray againstOther = MakePatch(Other, New);
    // Against bytes of the installed file's size that the new file copies from in other
    // places: it decodes, into other bytes.
    const QByteArray againstAlike = MakePatch(New.right(Old.size()), New);

    QTest::newRow("patch applied") << Old << true << Old << Patch << Patch << QString();
    QTest::newRow("base differs") << Other << true << Old << Patch << Patch
                                  << exactly("the installed file is not the base of its patch") +
                                         u'$';
    QTest::newRow("no installed file") << QByteArray() << true << Old << Patch << Patch
                                       << exactly("no installed file to patch") + u'$';
    QTest::newRow("patch 404") << Old << true << Old << Patch << QByteArray()
                               << exactly("the patch could not be fetched (404: File not found.)") +
                                      u'$';
    QTest::newRow("patch damaged")
        << Old << true << Old << Patch << damaged
        << exactly("the patch could not be fetched (Checksum mismatch: big.pak)") + u'$';
    // Decoded against the wrong bytes, a patch rebuilds other bytes or breaks on the way.
    QTest::newRow("rebuilt bytes wrong")
        << Old << true << Old << againstAlike << againstAlike
        << exactly("the rebuilt file does not match its checksum") + u'$';
    QTest::newRow("made against bytes of another size")
        << Old << true << Old << againstOther << againstOther
        << exactly("the rebuilt file does not match its checksum") + u'$' + u'|' +
               exactly("the patch is damaged (");
    QTest::newRow("manifest without patches")
        << Old << false << QByteArray() << QByteArray() << QByteArray() << QString();
}

void TestPatchedUpdate::fileComesThroughItsPatchOrWhole() {
    QFETCH(QByteArray, installed);
    QFETCH(bool, listsPatch);
    QFETCH(QByteArray, base);
    QFETCH(QByteArray, listedPatch);
    QFETCH(QByteArray, servedPatch);
    QFETCH(QString, why);

    QTemporaryDir tree;
    TestPublisher publisher;
    Serve(tree.path(), {New, listsPatch, base, listedPatch, servedPatch}, publisher);
    NginxServer nginx;
    QVERIFY2(StartLogged(nginx, tree.path()), qPrintable(nginx.Error()));

    Installation install;
    Settle(install, nginx, publisher);
    if (!installed.isNull()) {
        WriteFile(install.Path(QStringLiteral("maps/big.pak")), installed);
    }

    const Start first = RunLauncher(install, nginx);
    const QString log = QString::fromUtf8(first.Output);
    const bool patched = listsPatch && why.isEmpty();
    if (patched) {
        // One request, for the patch, shown as the file's download: the patch's bytes only.
        QCOMPARE(first.AskedFor(PatchUri), 1);
        QCOMPARE(first.AskedFor(FileUri), 0);
        QCOMPARE(first.SentFor(PatchUri), Patch.size());
        QVERIFY2(log.contains(QStringLiteral("Downloading: big.pak (%1 Kb)")
                                  .arg(qRound64(Patch.size() / 1024.0))),
                 first.Output.constData());
        qInfo("patch %lld bytes for a file of %lld bytes", qint64(Patch.size()),
              qint64(New.size()));
    } else {
        QCOMPARE(first.AskedFor(FileUri), 1);
        QCOMPARE(first.SentFor(FileUri), New.size());
        QVERIFY2(log.contains(QStringLiteral("Downloading: big.pak (8")), first.Output.constData());
    }
    const QStringList notUsed =
        log.split(u'\n').filter(QStringLiteral("Patch not used for big.pak: "));
    if (why.isEmpty()) {
        QVERIFY2(notUsed.isEmpty(), first.Output.constData());
    } else {
        // One line, and the reason in it; a patch's failure is not the update's.
        QCOMPARE(notUsed.size(), 1);
        qInfo("%s", qPrintable(notUsed.first().trimmed()));
        QVERIFY2(QRegularExpression(QStringLiteral("^Patch not used for big\\.pak: (%1)").arg(why))
                     .match(notUsed.first().trimmed())
                     .hasMatch(),
                 qPrintable(notUsed.first()));
        QVERIFY2(!log.contains(QStringLiteral("Error")), first.Output.constData());
    }
    CheckEnd(install, nginx, first);
}

void TestPatchedUpdate::patchLeftByAnEndedStartIsTakenUp_data() {
    // What a start that ended on the way left beside the file: part of the patch, or all of
    // it, waiting for the rebuild.
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<qint64>("kept");
    QTest::addColumn<QByteArray>("range"); // what the next start asks for; null: nothing

    QTest::newRow("half of the patch") << ".part" << qint64(Patch.size() / 2)
                                       << "bytes=" + QByteArray::number(Patch.size() / 2) + '-';
    QTest::newRow("the whole patch, waiting for the rebuild")
        << ".zst" << qint64(Patch.size()) << QByteArray();
}

void TestPatchedUpdate::patchLeftByAnEndedStartIsTakenUp() {
    QFETCH(QString, suffix);
    QFETCH(qint64, kept);
    QFETCH(QByteArray, range);

    QTemporaryDir tree;
    TestPublisher publisher;
    Serve(tree.path(), {New, true, Old, Patch, Patch}, publisher);
    NginxServer nginx;
    QVERIFY2(StartLogged(nginx, tree.path()), qPrintable(nginx.Error()));
    Installation install;
    Settle(install, nginx, publisher);
    WriteFile(install.Path(QStringLiteral("maps/big.pak")), Old);
    WriteFile(install.Path(QStringLiteral("maps/.vrx-") + Sha256Hex(Patch) + suffix),
              Patch.left(kept));

    const Start first = RunLauncher(install, nginx);
    QCOMPARE(first.AskedFor(FileUri), 0);
    QCOMPARE(first.AskedFor(PatchUri), range.isNull() ? 0 : 1);
    for (const NginxRequest &request : first.Requests) {
        if (request.Uri == PatchUri) {
            QCOMPARE(request.Range, range);
            QCOMPARE(request.BodyBytesSent, Patch.size() - kept);
        }
    }
    QVERIFY2(!first.Output.contains("Patch not used"), first.Output.constData());
    CheckEnd(install, nginx, first);
}

void TestPatchedUpdate::CheckEnd(const Installation &install, NginxServer &nginx,
                                 const Start &first) {
    QVERIFY2(first.Output.contains("VRX sucessful updated!"), first.Output.constData());
    QVERIFY2(!first.Output.contains("Update failed."), first.Output.constData());
    QVERIFY(ReadFile(install.Path(QStringLiteral("maps/big.pak"))) == New);
    QCOMPARE(LeftAside(install), QStringList());
    QCOMPARE(IniFile(install.Path(QStringLiteral("basevrx/vrxsetup.ini")))
                 .ReadInteger(QStringLiteral("LAUNCHER"), QStringLiteral("Update"), 0),
             34);
    const Start second = RunLauncher(install, nginx);
    QVERIFY2(second.Output.contains("Updates not found."), second.Output.constData());
    QCOMPARE(second.AskedFor(FileUri) + second.AskedFor(PatchUri), 0);
}

void TestPatchedUpdate::fullDiskDuringTheRebuildFetchesTheWholeFile() {
    SmallDisk disk;
    if (!disk.Mount(160 * MiB)) {
        QSKIP(qPrintable(disk.Problem()));
    }
    // A patch as large as the file (the new bytes have nothing in common with the old): once
    // it is on the disk, there is no room left to rebuild beside it; without it, there is
    // room for the whole file.
    const QByteArray unrelated = NoiseBytes(New.size(), 14);
    const QByteArray bigPatch = MakePatch(Old, unrelated, 3);
    QTemporaryDir tree;
    TestPublisher publisher;
    Serve(tree.path(), {unrelated, true, Old, bigPatch, bigPatch}, publisher);
    NginxServer nginx;
    QVERIFY2(StartLogged(nginx, tree.path()), qPrintable(nginx.Error()));

    Installation install(disk.Path());
    Settle(install, nginx, publisher);
    WriteFile(install.Path(QStringLiteral("maps/big.pak")), Old);
    LauncherProcess copy(install.AppDir());
    QVERIFY(copy.Install()); // the launcher takes its room before the room is measured
    // What every download must leave free, as the launcher holds it.
    constexpr qint64 Margin = 64 * MiB;
    const qint64 wanted = unrelated.size() + bigPatch.size() + Margin - 4 * MiB;
    const qint64 filler = disk.FreeBytes() - wanted;
    QVERIFY2(filler > 0, "the disk is large enough to be filled to the point");
    WriteFile(disk.Path() + "/filler", QByteArray(filler, 'f'));

    const Start first = RunLauncher(install, nginx);
    const QString log = QString::fromUtf8(first.Output);
    QCOMPARE(first.AskedFor(PatchUri), 1);
    QCOMPARE(first.AskedFor(FileUri), 1);
    const QStringList notUsed =
        log.split(u'\n').filter(QStringLiteral("Patch not used for big.pak: "));
    QCOMPARE(notUsed.size(), 1);
    QVERIFY2(notUsed.first().contains(
                 QStringLiteral("the rebuilt file could not be saved (Not enough free disk space")),
             qPrintable(notUsed.first()));
    New = unrelated; // what CheckEnd holds the file to
    CheckEnd(install, nginx, first);
}

QTEST_GUILESS_MAIN(TestPatchedUpdate)
#include "test_patched_update.moc"
