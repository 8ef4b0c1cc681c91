// "Verify game files" and +verify, against nginx: an installation damaged the ways a crash, a
// full disk or a careless player damage one is brought back to the bytes of its release's signed
// inventory, and only the damaged files are fetched and touched. nginx's own access log counts
// what was sent.
#include "manifest/Inventory.h"
#include "support/ExtraMounts.h"
#include "support/Installation.h"
#include "support/NginxServer.h"
#include "support/RecordingBoxes.h"
#include "support/Signing.h"
#include "support/StartupRun.h"
#include "support/TestFiles.h"
#include "support/TestPublisher.h"
#include "ui/TForm1.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

#include <map>

using namespace vrx;
using namespace vrx::test;

namespace {

// The request path as nginx logs it. Dropping the leading slash with mid(1) gives the same file's
// place below Tree, where the inventory is written.
const QByteArray InventoryUri = "/files/update/36/vrxinventory.txt";

// Each byte depends on the seed and on its position, so equal-sized files in different folders
// still differ: seeds 1 and 2 begin with bytes 31 and 62. The i / 4093 term shifts the pattern by
// one every 4093 bytes, which keeps it from merely repeating every 256, so a block restored at the
// wrong offset shows in a comparison.
QByteArray Content(qint64 size, int seed) {
    QByteArray content(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i) {
        content[i] = char(seed * 31 + i * 7 + i / 4093);
    }
    return content;
}

// Which file an entry is, and when its content last changed: a file the verify leaves alone
// keeps both.
struct Identity {
    // A file swapped for a freshly written one gets another inode, while one rewritten in place
    // keeps its inode but gets a new time. Both are compared, down to the nanosecond, to notice
    // either kind of touch.
    ino_t Inode = 0;
    timespec Modified{};
    bool operator==(const Identity &other) const {
        return Inode == other.Inode && Modified.tv_sec == other.Modified.tv_sec &&
               Modified.tv_nsec == other.Modified.tv_nsec;
    }
};

// lstat looks at the path itself, so a link is identified as a link and not as its target. A
// failed lookup gives zeros, which do not match an identity taken while the file existed.
Identity IdentityOf(const QString &path) {
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0) {
        return {};
    }
    return {info.st_ino, info.st_mtim};
}

} // namespace

// One nginx serves Tree to all the tests. initTestCase builds the release and its inventory once,
// and init publishes both inventory and manifest afresh before each test and each data row. A test
// then installs the release, damages the copy, runs a start-up and compares the log, the files on
// disk and the requests nginx recorded. The access log keeps growing across tests, so a test that
// counts requests first waits for nginx to be idle and notes how many there are.
class TestVerify : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void plantedFaultsAreRepairedAndNothingElseIsTouched();
    void aCleanTreeFetchesNothing();
    void aMountWhereAFileBelongsIsNotEntered();
    void aFileTheServerLacksIsReportedAndTheRestRepaired();
    void theMenuItemVerifiesOnceTheUpdateIsOver();
    void aDamagedInventoryIsRefused_data();
    void aDamagedInventoryIsRefused();

private:
    // The release's manifest, naming an inventory with these facts.
    void PublishManifest(const QByteArray &inventoryElement, bool sign = true);
    QByteArray InventoryElement(const QByteArray &inventory) const;
    // An installation at release 36 that holds every file as released.
    void Install(Installation &install) const;
    // The caller takes the count before its run, while nginx is idle. A request logged late would
    // otherwise be counted for the wrong run.
    QList<NginxRequest> RequestsSince(qsizetype before) const {
        return Nginx.Requests().mid(before);
    }

    // Declared before Nginx and so destroyed after it: the folder outlives the server that serves
    // from it.
    QTemporaryDir Tree;
    NginxServer Nginx;
    TestPublisher Publisher;
    std::map<QString, QByteArray> Files; // game path -> released bytes
    // The inventory as released. Tests that serve a damaged one alter a copy, because init writes
    // this text back for the next test.
    QByteArray InventoryText;
};

void TestVerify::initTestCase() {
    int seed = 1;
    for (const char *folder : {"basevrx/", "maps/", "Mods/zelkora/", "sounds/"}) {
        for (int i = 0; i < 8; ++i) {
            // The first file of a folder is 1 MiB and the others grow by 37000 bytes: f1 has
            // 40000, f3 has 114000, f7 has 262000. The totals and the "39.1 KiB" expected in the
            // logs follow from these sizes.
            const qint64 size = i == 0 ? (1 << 20) : 3000 + 37000 * i;
            Files[QString::fromLatin1(folder) + QStringLiteral("f%1.dat").arg(i)] =
                Content(size, seed++);
        }
    }
    // The one file at the top level, which makes 33 in all.
    Files[QStringLiteral("VRX.dll")] = Content(70000, seed++);
    QList<InventoryFile> listed;
    for (const auto &[path, body] : Files) {
        WriteFile(Tree.filePath(QStringLiteral("files/update/36/") + path), body);
        // The third field is where the server keeps the file, with the release's folder in front;
        // the fourth is its place in the installation.
        listed.append({QCryptographicHash::hash(body, QCryptographicHash::Sha256),
                       qint64(body.size()), "36/" + path.toUtf8(), path.toUtf8()});
    }
    const Result<QByteArray> written = WriteInventory(listed);
    QVERIFY(written.Ok());
    InventoryText = *written;
    NginxServer::Settings settings;
    // Without the access log there would be no requests to count.
    settings.AccessLog = true;
    if (!Nginx.Start(Tree.path(), settings)) {
        QFAIL(qPrintable(Nginx.Error()));
    }
}

// Undoes what the previous test or data row left on the server, such as an altered inventory or a
// manifest without its signature.
void TestVerify::init() {
    WriteFile(Tree.filePath(QString::fromLatin1(InventoryUri.mid(1))), InventoryText);
    PublishManifest(InventoryElement(InventoryText));
}

// The facts are taken from the bytes passed in, not from what is served, so a caller can name one
// inventory and serve another.
QByteArray TestVerify::InventoryElement(const QByteArray &inventory) const {
    return "<inventory ver='36' url='36/' " + FileFactsAttributes(inventory) +
           ">vrxinventory.txt</inventory>";
}

// The entry for release 35 is a decoy with a made-up hash: the launcher has to choose by the
// installed release and not take the first entry. With an empty element the decoy is the only one
// left.
void TestVerify::PublishManifest(const QByteArray &inventoryElement, bool sign) {
    const QByteArray manifest =
        "<?xml version='1.0'?><update expires='2999-12-31T00:00:00Z'><lastver>36</lastver>"
        "<inventory ver='35' url='35/' size='10' sha256='" +
        QByteArray(64, 'a') + "'>vrxinventory.txt</inventory>" + inventoryElement + "</update>";
    WriteFile(Tree.filePath(QStringLiteral("files/update/vrxupdate.xml")), manifest);
    const QString signature = Tree.filePath(QStringLiteral("files/update/vrxupdate.xml.sig"));
    if (sign) {
        // The signature covers these exact bytes, so it has to be made anew whenever the manifest
        // changes.
        WriteFile(signature, SignBytes(manifest, Publisher.Keys.SecretKeyBase64));
    } else {
        // init has already published a signed manifest, so its signature must go, or it would
        // still lie beside this one.
        QFile::remove(signature);
    }
}

// Update=36 equals the manifest's lastver, so the update pass finds nothing to do and whatever is
// fetched below 36/ is the verify's doing. The publisher's key is added to the settings so that
// the manifest's signature can be checked.
void TestVerify::Install(Installation &install) const {
    install.AddSettledGame(Nginx.Host());
    install.WriteSettings(
        QStringLiteral("[LAUNCHER]\r\nPrimaryHost=%1\r\nUpdate=36\r\nAutoStart=0\r\n")
            .arg(Nginx.Host()) +
        Publisher.KeySetting());
    for (const auto &[path, body] : Files) {
        WriteFile(install.Path(path), body);
    }
}

void TestVerify::plantedFaultsAreRepairedAndNothingElseIsTouched() {
    Installation install;
    Install(install);
    QTemporaryDir outside;
    // Lies outside the installation and is the target of the planted link. A repair that wrote
    // through the link would overwrite it.
    const QString outsideFile = outside.filePath(QStringLiteral("precious.txt"));
    WriteFile(outsideFile, "not the game's");

    // Each way a file goes wrong, and its size, which is what a repair may fetch.
    const QString changed = QStringLiteral("maps/f3.dat");
    const QString truncated = QStringLiteral("basevrx/f0.dat");
    const QString missing = QStringLiteral("sounds/f5.dat");
    const QString folder = QStringLiteral("Mods/zelkora/f2.dat");
    const QString link = QStringLiteral("maps/f6.dat");
    const QString fifo = QStringLiteral("basevrx/f4.dat");
    const QString missingFolder = QStringLiteral("VRX.dll");
    const QStringList damaged{changed, truncated, missing, folder, link, fifo, missingFolder};
    QByteArray bytes = Files[changed];
    // Flips a single bit in the middle, at offset 57000 of 114000. The size stays right, so only
    // reading the content can find this damage.
    bytes[bytes.size() / 2] = char(bytes[bytes.size() / 2] ^ 1);
    WriteFile(install.Path(changed), bytes);
    WriteFile(install.Path(truncated), Files[truncated].left(Files[truncated].size() / 3));
    QVERIFY(QFile::remove(install.Path(missing)));
    QVERIFY(QFile::remove(install.Path(folder)));
    // The folder standing in the file's place is not empty, so it has to be cleared with its
    // contents before the file can go there.
    WriteFile(install.Path(folder + QStringLiteral("/inner/left.txt")), "inside the folder");
    QVERIFY(QFile::remove(install.Path(link)));
    QVERIFY(QFile::link(outsideFile, install.Path(link)));
    QVERIFY(QFile::remove(install.Path(fifo)));
    // Opening a FIFO for reading normally blocks until someone opens it for writing, so a verify
    // that opened this path like a regular file could hang here.
    QCOMPARE(::mkfifo(QFile::encodeName(install.Path(fifo)).constData(), 0644), 0);
    QVERIFY(QFile::remove(install.Path(missingFolder)));
    qint64 damagedSize = 0;
    for (const QString &path : damaged) {
        damagedSize += Files[path].size();
    }
    // Taken after the damage is planted and before the run, for the 26 files that must come
    // through untouched.
    std::map<QString, Identity> before;
    for (const auto &[path, body] : Files) {
        if (!damaged.contains(path)) {
            before[path] = IdentityOf(install.Path(path));
        }
    }
    // The settings file is not in the inventory, so the verify has no business changing it.
    const Identity settingsBefore =
        IdentityOf(install.Path(QStringLiteral("basevrx/vrxsetup.ini")));
    QVERIFY(Nginx.WaitUntilIdle());
    const qsizetype requestsBefore = Nginx.Requests().size();

    auto run = std::make_unique<StartupRun>(
        install,
        QStringList{QStringLiteral("+verify"), QStringLiteral("+set"), QStringLiteral("name")});
    run->Start();
    const QString log = run->View.Log.join(u'\n');
    QVERIFY2(log.contains(QStringLiteral("Updates not found.\nVerifying game files...")),
             qPrintable(log));
    // The seven sizes add up to 1873576 bytes, which is 1.787 MiB and is logged as 1.8. A
    // truncated file counts with its full size, since the whole of it may be fetched.
    QVERIFY2(log.contains(QStringLiteral("Verified %1 files: 7 damaged, %2 MiB to fetch.")
                              .arg(Files.size())
                              .arg(QString::number(damagedSize / 1048576.0, 'f', 1))),
             qPrintable(log));
    QVERIFY2(log.endsWith(QStringLiteral("Repaired 7 files.")), qPrintable(log));
    QVERIFY(!log.contains(QStringLiteral("Error")));

    for (const auto &[path, body] : Files) {
        // isFile follows links and would accept one that leads to a regular file, hence the
        // separate check that the link is gone.
        QVERIFY2(QFileInfo(install.Path(path)).isFile() &&
                     !QFileInfo(install.Path(path)).isSymLink(),
                 qPrintable(path));
        QVERIFY2(ReadFile(install.Path(path)) == body, qPrintable(path));
    }
    for (const auto &[path, identity] : before) {
        QVERIFY2(IdentityOf(install.Path(path)) == identity, qPrintable(path));
    }
    QVERIFY(IdentityOf(install.Path(QStringLiteral("basevrx/vrxsetup.ini"))) == settingsBefore);
    QCOMPARE(ReadFile(outsideFile), QByteArray("not the game's"));

    // What the game is started with holds the player's arguments, never the launcher's switch.
    QCOMPARE(run->State.GameArgs, QStringLiteral(" +set name"));
    run->Logic.StartGame();
    QTRY_VERIFY_WITH_TIMEOUT(!install.GameStart().isEmpty(), 60000);
    const QStringList started = install.GameStart();
    QVERIFY(!started.contains(QStringLiteral("+verify")));
    QVERIFY(started.contains(QStringLiteral("+set")));
    run.reset(); // its connection goes, and with it nginx logs every request

    QVERIFY(Nginx.WaitUntilIdle());
    qint64 fetched = 0;
    QStringList asked;
    for (const NginxRequest &request : RequestsSince(requestsBefore)) {
        // Leaves out the inventory; the manifest and its signature lie outside 36/ and do not
        // match either.
        if (request.Uri.startsWith("/files/update/36/") && request.Uri != InventoryUri) {
            fetched += request.BodyBytesSent;
            asked << QString::fromUtf8(request.Uri);
        }
    }
    // One request for each damaged file, so neither a retry nor an intact file fits in.
    QCOMPARE(asked.size(), damaged.size());
    // Allows 5 percent over the damaged files' size, here 1967254 bytes in all. Fetching even one
    // intact 1 MiB file as well would exceed it.
    QVERIFY2(fetched <= damagedSize + damagedSize / 20,
             qPrintable(QStringLiteral("%1 > %2").arg(fetched).arg(damagedSize)));
}

void TestVerify::aCleanTreeFetchesNothing() {
    Installation install;
    Install(install);
    QVERIFY(Nginx.WaitUntilIdle());
    const qsizetype requestsBefore = Nginx.Requests().size();
    auto run = std::make_unique<StartupRun>(install, QStringList{QStringLiteral("+verify")});
    run->Start();
    const QString log = run->View.Log.join(u'\n');
    QVERIFY2(
        log.endsWith(
            QStringLiteral("Verified %1 files: 0 damaged, nothing to fetch.").arg(Files.size())),
        qPrintable(log));
    // Nothing was updated or repaired: the game starts by itself as after any such start.
    QVERIFY(run->View.TimerArmed && run->State.AutoStartReady);
    run.reset();
    QVERIFY(Nginx.WaitUntilIdle());
    QStringList asked;
    for (const NginxRequest &request : RequestsSince(requestsBefore)) {
        asked << QString::fromUtf8(request.Uri);
    }
    // The manifest as the update pass fetched it, then again for the verify, and the inventory.
    const QStringList manifest{"/files/update/vrxupdate.xml", "/files/update/vrxupdate.xml.sig"};
    // The list is compared unfiltered and in order, so any further request, for whatever file,
    // fails the test.
    QCOMPARE(asked, manifest + manifest + QStringList{QString::fromUtf8(InventoryUri)});
}

void TestVerify::aFileTheServerLacksIsReportedAndTheRestRepaired() {
    Installation install;
    Install(install);
    const QString lacking = QStringLiteral("maps/f7.dat");
    const QString served = Tree.filePath(QStringLiteral("files/update/36/") + lacking);
    // With the file renamed nginx answers 404 for it, while the inventory still lists it.
    QVERIFY(QFile::rename(served, served + QStringLiteral(".away")));
    const QString other = QStringLiteral("maps/f2.dat");
    WriteFile(install.Path(lacking), "damaged");
    QVERIFY(QFile::remove(install.Path(other)));
    StartupRun run(install, QStringList{QStringLiteral("+verify")});
    run.Start();
    // Put back before the first check on the run: a failing check returns at once and would leave
    // the file missing for the tests that follow.
    QVERIFY(QFile::rename(served + QStringLiteral(".away"), served));
    const QString log = run.View.Log.join(u'\n');
    QVERIFY2(log.contains(QStringLiteral("Error: 404: File not found.")), qPrintable(log));
    QVERIFY2(log.endsWith(QStringLiteral("Error: 1 of 2 damaged files not repaired.")),
             qPrintable(log));
    // The damaged file stays as it was rather than half replaced; the other is repaired.
    QCOMPARE(ReadFile(install.Path(lacking)), QByteArray("damaged"));
    QCOMPARE(ReadFile(install.Path(other)), Files[other]);
    QVERIFY(run.View.ButtonEnabled);
    // Files left damaged: the game does not start by itself.
    QVERIFY(!run.State.AutoStartReady);
}

void TestVerify::aMountWhereAFileBelongsIsNotEntered() {
    Installation install;
    Install(install);
    QTemporaryDir elsewhere;
    WriteFile(elsewhere.filePath(QStringLiteral("kept.txt")), "another disk's");
    const QString place = QStringLiteral("sounds/f3.dat");
    QVERIFY(QFile::remove(install.Path(place)));
    QVERIFY(QDir().mkpath(install.Path(place)));
    // Declared after both folders, so it is destroyed before they are.
    BindMount mount;
    // From here kept.txt also appears inside the folder at sounds/f3.dat. Clearing that folder by
    // walking into it would delete the other folder's real file.
    if (!mount.Mount(elsewhere.path(), install.Path(place))) {
        QSKIP(qPrintable(mount.Problem()));
    }
    const QString other = QStringLiteral("maps/f2.dat");
    WriteFile(install.Path(other), "damaged");
    StartupRun run(install, QStringList{QStringLiteral("+verify")});
    run.Start();
    const QString log = run.View.Log.join(u'\n');
    // A folder is removed as remdir removes one: never on another mount.
    QVERIFY2(log.contains(QStringLiteral("Error: Cannot replace %1 (18)").arg(place)),
             qPrintable(log));
    QVERIFY2(log.endsWith(QStringLiteral("Error: 1 of 2 damaged files not repaired.")),
             qPrintable(log));
    QCOMPARE(ReadFile(elsewhere.filePath(QStringLiteral("kept.txt"))),
             QByteArray("another disk's"));
    // The place that cannot be replaced does not stop the repair of the other file.
    QCOMPARE(ReadFile(install.Path(other)), Files[other]);
}

void TestVerify::theMenuItemVerifiesOnceTheUpdateIsOver() {
    Installation install;
    Install(install);
    const QString changed = QStringLiteral("sounds/f1.dat");
    WriteFile(install.Path(changed), "damaged");
    RecordingBoxes boxes;
    Lifecycle life({});
    TForm1 form(boxes, life);
    // The form stands in for the recording view, so it has to exist first; only then can the
    // launcher be handed to it. No +verify is passed, so the start-up must leave the damaged file
    // unmentioned.
    StartupRun run(install, {}, &form);
    form.SetLauncher(&run.Logic);
    QVERIFY(!form.VerifyGameFiles1->isEnabled());
    bool enabledDuringUpdate = false;
    // The menu item is looked at while the manifest is on its way, inside the start-up.
    QTimer look;
    // The result is accumulated with |=, so a single moment of being enabled is remembered until
    // the check after the run.
    QObject::connect(&look, &QTimer::timeout,
                     [&] { enabledDuringUpdate |= form.VerifyGameFiles1->isEnabled(); });
    look.start(0);
    run.Start();
    look.stop();
    QVERIFY(!enabledDuringUpdate);
    QVERIFY(form.VerifyGameFiles1->isEnabled());
    QVERIFY(!form.Memo1->toPlainText().contains(QStringLiteral("Verif")));
    QCOMPARE(form.VerifyGameFiles1->text(), QStringLiteral("Verify game files"));

    form.VerifyGameFiles1->trigger();
    // Waits for the form to show the whole log, as the text is read from the memo and not from the
    // launcher.
    QTRY_VERIFY_WITH_TIMEOUT(form.LogCaughtUp(), 60000);
    const QString log = form.Memo1->toPlainText();
    // The file's released size counts, not that of the damaged copy: 40000 / 1024 is 39.06, shown
    // as 39.1.
    QVERIFY2(
        log.contains(
            QStringLiteral("Verified %1 files: 1 damaged, 39.1 KiB to fetch.").arg(Files.size())),
        qPrintable(log));
    QVERIFY2(log.endsWith(QStringLiteral("Repaired 1 file.")), qPrintable(log));
    QCOMPARE(ReadFile(install.Path(changed)), Files[changed]);
    QVERIFY(form.VerifyGameFiles1->isEnabled());
    QCOMPARE(run.Quits, 0);
}

void TestVerify::aDamagedInventoryIsRefused_data() {
    QTest::addColumn<QByteArray>("served"); // the inventory's bytes on the server
    QTest::addColumn<QByteArray>("named");  // what the manifest says of them
    QTest::addColumn<bool>("sign");         // the manifest signed
    QTest::addColumn<QString>("line");      // the log's last line
    QByteArray changed = InventoryText;
    // Replaces one character near the end and keeps the length, so a comparison of sizes alone
    // would not notice.
    changed[changed.size() - 3] = 'x';
    QTest::newRow("bytes that are not the signed ones")
        << changed << InventoryText << true << "Error: Game files not verified.";
    QByteArray unsafe = InventoryText;
    // The tab in front limits the match to the path column: the server location "36/VRX.dll" has a
    // slash there and stays as it is.
    unsafe.replace("\tVRX.dll\n", "\t../VRX.dll\n");
    // The manifest names the altered bytes themselves, so the facts agree and the refusal has to
    // come from reading the inventory's content.
    QTest::newRow("signed, but an unsafe path")
        << unsafe << unsafe << true
        << "Error: Inventory of release 36 refused. (line 10: the path is unsafe: it holds \"..\")";
    const QByteArray other = "vrx-inventory 2\n";
    QTest::newRow("signed, but another version")
        << other << other << true
        << "Error: Inventory of release 36 refused. (it does not begin with \"vrx-inventory 1\")";
    QTest::newRow("unsigned manifest")
        << InventoryText << InventoryText << false
        << "Error: Game files not verified: the manifest is not signed.";
    QTest::newRow("no inventory of the installed release")
        << InventoryText << QByteArray() << true
        << "No inventory for release 36: game files not verified.";
}

void TestVerify::aDamagedInventoryIsRefused() {
    QFETCH(QByteArray, served);
    QFETCH(QByteArray, named);
    QFETCH(bool, sign);
    QFETCH(QString, line);
    WriteFile(Tree.filePath(QString::fromLatin1(InventoryUri.mid(1))), served);
    // An empty name stands for a manifest with no entry for release 36, which is not the same as
    // an entry describing an empty inventory.
    PublishManifest(named.isEmpty() ? QByteArray() : InventoryElement(named), sign);
    Installation install;
    Install(install);
    if (!sign) {
        // A launcher that takes unsigned manifests: it still will not verify from one.
        install.WriteSettings(
            QStringLiteral("[LAUNCHER]\r\nPrimaryHost=%1\r\nUpdate=36\r\nAutoStart=0\r\n")
                .arg(Nginx.Host()));
    }
    const QString damaged = QStringLiteral("maps/f1.dat");
    // Gives a verify that wrongly went ahead something to repair, which would show in the file's
    // identity and in the requests.
    WriteFile(install.Path(damaged), "damaged");
    const Identity identity = IdentityOf(install.Path(damaged));
    QVERIFY(Nginx.WaitUntilIdle());
    const qsizetype requestsBefore = Nginx.Requests().size();
    auto run = std::make_unique<StartupRun>(install, QStringList{QStringLiteral("+verify")});
    run->Start();
    QVERIFY2(run->View.Log.last() == line, qPrintable(run->View.Log.join(u'\n')));
    QVERIFY(IdentityOf(install.Path(damaged)) == identity);
    run.reset();
    QVERIFY(Nginx.WaitUntilIdle());
    for (const NginxRequest &request : RequestsSince(requestsBefore)) {
        // The inventory itself may be asked for, since some rows are refused only after it has
        // arrived; no game file may be.
        QVERIFY2(!request.Uri.startsWith("/files/update/36/") || request.Uri == InventoryUri,
                 request.Uri.constData());
    }
}

QTEST_MAIN(TestVerify)
#include "test_verify.moc"
