// The inventory is what a launcher repairs an installation from, and the publisher's tool writes
// it with the same code: a text either parses whole, or is refused with a reason, and whatever
// the writer gives back parses to the same files.
#include "manifest/Inventory.h"
#include "manifest/ManifestReader.h"

#include <QtTest>

using namespace vrx;

namespace {

// Both are 64 lower-case hex digits, the only spelling of a digest that the parser takes, and
// decode to the 32 bytes of a SHA-256. Two different ones let a test tell which of two entries was
// picked.
const QByteArray DigestA = QByteArray(64, 'a');
const QByteArray DigestB = QByteArray(64, 'b');

// Joins the four fields as given, with no check and no escaping, so a row can put a bad value into
// one field and leave the other three valid.
QByteArray Line(const QByteArray &digest, const QByteArray &size, const QByteArray &url,
                const QByteArray &path) {
    return digest + '\t' + size + '\t' + url + '\t' + path + '\n';
}

QByteArray Text(const QByteArray &lines) {
    return "vrx-inventory 1\n" + lines;
}

// Builds an entry as the parser would return it: the digest as raw bytes, not hex, and the url as
// the path below a release folder, so "a" gives "36/a". The digest is the same for every file,
// which leaves path and size to tell entries apart.
InventoryFile File(const QByteArray &path, qint64 size = 5) {
    return {QByteArray::fromHex(DigestA), size, "36/" + path, path};
}

} // namespace

// Qt Test runs each slot by itself, and one that has a partner ending in _data once for each row
// of that partner's table. The slots share only the constants above, so their order does not
// matter.
class TestInventory : public QObject {
    Q_OBJECT

private slots:
    void writtenInventoryParsesToTheSameFiles();
    void anEmptyInventoryHasOnlyItsHeader();
    void malformedTextIsRefusedWhole_data();
    void malformedTextIsRefusedWhole();
    void filesAnInventoryNeverLists_data();
    void filesAnInventoryNeverLists();
    void writerRefusesWhatALauncherWouldRefuse();
    void manifestNamesTheInventoryOfTheInstalledRelease();
    void unusableInventoryElementsAreFailures_data();
    void unusableInventoryElementsAreFailures();
};

void TestInventory::writtenInventoryParsesToTheSameFiles() {
    // Given out of order, written sorted: "maps-x" sorts before "maps/" byte for byte.
    const QList<InventoryFile> files = {File("maps/b.pak", 0), File("maps-x"),
                                        File("Mods/z\xc3\xa9/a.pak", 123456789012345678LL),
                                        File("basevrx/pak0.pak"), File("maps/a.pak")};
    const Result<QByteArray> text = WriteInventory(files);
    // QVERIFY2 may evaluate its message even when the check passes, so the error is asked for only
    // when there is one.
    QVERIFY2(text.Ok(), qPrintable(text.Ok() ? QString() : text.Error()));
    // Proves the writer's order and field layout without the parser, which could otherwise hide a
    // mistake both share. The size has 18 digits, more than a double holds exactly, so a detour
    // through floating point would show here.
    QVERIFY(text->startsWith("vrx-inventory 1\n" + DigestA + "\t123456789012345678\t36/Mods/z"));
    const Result<Inventory> parsed = ParseInventory(*text);
    QVERIFY2(parsed.Ok(), qPrintable(parsed.Ok() ? QString() : parsed.Error()));
    QList<QByteArray> paths;
    for (const InventoryFile &file : parsed->Files) {
        paths.append(file.Path);
    }
    // The order is by byte value: 'M' (0x4D) comes before 'b' (0x62) and 'm' (0x6D), and '-'
    // (0x2D) before '/' (0x2F). A sort that ignores case or follows a locale would fail here.
    QCOMPARE(paths, (QList<QByteArray>{"Mods/z\xc3\xa9/a.pak", "basevrx/pak0.pak", "maps-x",
                                       "maps/a.pak", "maps/b.pak"}));
    QCOMPARE(parsed->Files[0].Size, 123456789012345678LL);
    QCOMPARE(parsed->Files[0].Sha256, QByteArray::fromHex(DigestA));
    // Compares the whole entry, url included, and shows that a size of zero is valid and survives
    // the round trip.
    QCOMPARE(parsed->Files[4], File("maps/b.pak", 0));
}

// An empty list is a valid inventory, unlike an empty text, which the "nothing" row below has
// refused.
void TestInventory::anEmptyInventoryHasOnlyItsHeader() {
    const Result<QByteArray> text = WriteInventory({});
    QVERIFY(text.Ok());
    QCOMPARE(*text, QByteArray("vrx-inventory 1\n"));
    const Result<Inventory> parsed = ParseInventory(*text);
    QVERIFY(parsed.Ok());
    QVERIFY(parsed->Files.isEmpty());
}

// Each row carries one fault, and the reason is a part of the message expected for it, so a text
// refused by the wrong check fails the test as well.
void TestInventory::malformedTextIsRefusedWhole_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("reason");
    // A valid line that rows extend or cut. chopped(1) takes off its line feed, so that something
    // else can follow the path.
    const QByteArray good = Line(DigestA, "5", "36/a.pak", "a.pak");
    QTest::newRow("nothing") << QByteArray() << "begin with";
    QTest::newRow("another version") << "vrx-inventory 2\n" + good << "begin with";
    QTest::newRow("header with a blank") << "vrx-inventory 1 \n" + good << "begin with";
    QTest::newRow("header with CR LF") << "vrx-inventory 1\r\n" + good << "begin with";
    QTest::newRow("no final line feed") << Text(good.chopped(1)) << "line feed";
    QTest::newRow("blank line") << Text(good + "\n") << "line 3: it is empty";
    // The carriage return ends up as the last byte of the path and is refused there; it is not
    // stripped as part of a line ending.
    QTest::newRow("CR LF line") << Text(good.chopped(1) + "\r\n") << "control character";
    QTest::newRow("three fields") << Text(DigestA + "\t5\ta.pak\n") << "3 fields";
    QTest::newRow("five fields") << Text(good.chopped(1) + "\tx\n") << "5 fields";
    // Upper-case digits are valid hex and QByteArray::fromHex would decode them, so decoding alone
    // is not enough of a check.
    QTest::newRow("upper-case digest")
        << Text(Line(QByteArray(64, 'A'), "5", "36/a", "a")) << "digest";
    QTest::newRow("short digest") << Text(Line(QByteArray(63, 'a'), "5", "36/a", "a")) << "digest";
    QTest::newRow("digest not hex")
        << Text(Line(QByteArray(64, 'g'), "5", "36/a", "a")) << "digest";
    QTest::newRow("empty size") << Text(Line(DigestA, "", "36/a", "a")) << "size";
    QTest::newRow("negative size") << Text(Line(DigestA, "-5", "36/a", "a")) << "size";
    // Qt's own number parsing takes a leading plus sign, so the field has to be checked for digits
    // only.
    QTest::newRow("size with a sign") << Text(Line(DigestA, "+5", "36/a", "a")) << "size";
    // This number still fits a qint64, so it is refused for its length and not for overflow. The
    // 18-digit size in the first test is accepted.
    QTest::newRow("19-digit size")
        << Text(Line(DigestA, "1234567890123456789", "36/a", "a")) << "size";
    QTest::newRow("hex size") << Text(Line(DigestA, "0x10", "36/a", "a")) << "size";
    QTest::newRow("absolute url") << Text(Line(DigestA, "5", "/etc/a", "a")) << "url is unsafe";
    QTest::newRow("url up") << Text(Line(DigestA, "5", "36/../../a", "a")) << "url is unsafe";
    QTest::newRow("url with a scheme")
        << Text(Line(DigestA, "5", "http://evil/a", "a")) << "url is unsafe";
    QTest::newRow("empty url") << Text(Line(DigestA, "5", "", "a")) << "url is unsafe";
    QTest::newRow("absolute path") << Text(Line(DigestA, "5", "36/a", "/etc/passwd")) << "absolute";
    QTest::newRow("drive letter") << Text(Line(DigestA, "5", "36/a", "C:/a")) << "drive";
    // On Windows "c:a" is relative to the current folder of drive C, so a colon without a slash
    // after it must be refused too.
    QTest::newRow("drive-relative") << Text(Line(DigestA, "5", "36/a", "c:a")) << "drive";
    QTest::newRow("path up") << Text(Line(DigestA, "5", "36/a", "maps/../../a")) << "\"..\"";
    QTest::newRow("dot name") << Text(Line(DigestA, "5", "36/a", "maps/./a")) << "\".\"";
    QTest::newRow("trailing slash") << Text(Line(DigestA, "5", "36/a", "maps/")) << "empty name";
    QTest::newRow("double slash") << Text(Line(DigestA, "5", "36/a", "maps//a")) << "empty name";
    QTest::newRow("empty path") << Text(Line(DigestA, "5", "36/a", "")) << "empty";
    QTest::newRow("backslash") << Text(Line(DigestA, "5", "36/a", "maps\\a")) << "backslash";
    QTest::newRow("control character")
        << Text(Line(DigestA, "5", "36/a", "maps/a\x01")) << "control character";
    // The byte 0xFF never occurs in valid UTF-8.
    QTest::newRow("not UTF-8") << Text(Line(DigestA, "5", "36/a", "maps/\xff")) << "UTF-8";
    QTest::newRow("launcher") << Text(Line(DigestA, "5", "36/a", "Launcher.exe")) << "launcher's";
    QTest::newRow("launcher, other case")
        << Text(Line(DigestA, "5", "36/a", "LAUNCHER.EXE")) << "launcher's";
    // Windows drops a trailing dot from a file name, so this would open Launcher.exe itself.
    QTest::newRow("launcher, trailing dot")
        << Text(Line(DigestA, "5", "36/a", "Launcher.exe.")) << "launcher's";
    QTest::newRow("settings") << Text(Line(DigestA, "5", "36/a", "BaseVRX/vrxsetup.ini"))
                              << "launcher's";
    // A file of this name would take the place of the folder that holds the settings.
    QTest::newRow("settings folder as a file")
        << Text(Line(DigestA, "5", "36/a", "basevrx")) << "launcher's";
    QTest::newRow("player's config")
        << Text(Line(DigestA, "5", "36/a", "basevrx/vrxconfig.cfg")) << "player's";
    QTest::newRow("mod's autoexec")
        << Text(Line(DigestA, "5", "36/a", "Mods/zelkora/AUTOEXEC.CFG")) << "player's";
    // Digest, size and url all differ from the first entry: the path alone makes a duplicate.
    QTest::newRow("listed twice") << Text(good + Line(DigestB, "6", "36/b", "a.pak")) << "twice";
    QTest::newRow("out of order") << Text(Line(DigestA, "5", "36/b", "b.pak") + good)
                                  << "line 3: \"a.pak\" is out of order";
    // These lines are in correct order, because '-' sorts before '/'. That puts "maps-x" between
    // the file "maps" and "maps/a", so comparing only neighbouring lines would miss the clash.
    QTest::newRow("file where a folder is")
        << Text(Line(DigestA, "5", "36/m", "maps") + Line(DigestA, "5", "36/x", "maps-x") +
                Line(DigestA, "5", "36/a", "maps/a"))
        << "as a file and as a folder";
}

void TestInventory::malformedTextIsRefusedWhole() {
    QFETCH(QByteArray, text);
    QFETCH(QString, reason);
    const Result<Inventory> parsed = ParseInventory(text);
    QVERIFY(!parsed.Ok());
    QVERIFY2(parsed.Error().contains(reason), qPrintable(parsed.Error()));
}

void TestInventory::filesAnInventoryNeverLists_data() {
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<bool>("never");
    // The path is wrapped in QByteArray because Qt Test stores a bare literal as a QString, which
    // would not match the column's type.
    QTest::newRow("launcher") << QByteArray("Launcher.exe") << true;
    QTest::newRow("staged launcher") << QByteArray("launcher.exe_") << true;
    QTest::newRow("backup launcher") << QByteArray("Launcher.exe~") << true;
    QTest::newRow("batch") << QByteArray("update.bat") << true;
    QTest::newRow("hand-off record") << QByteArray("Launcher.handoff") << true;
    QTest::newRow("tidy-end record") << QByteArray("LAUNCHER.TIDY") << true;
    QTest::newRow("manifest") << QByteArray("vrxupdate.xml") << true;
    QTest::newRow("settings") << QByteArray("basevrx/vrxsetup.ini") << true;
    QTest::newRow("settings folder") << QByteArray("basevrx") << true;
    QTest::newRow("config") << QByteArray("basevrx/vrxconfig.cfg") << true;
    QTest::newRow("autoexec") << QByteArray("basevrx/autoexec.cfg") << true;
    QTest::newRow("mod config") << QByteArray("Mods/zelkora/vrxconfig.cfg") << true;
    QTest::newRow("game data") << QByteArray("basevrx/pak0.pak") << false;
    // From here on the names are allowed. The launcher's own names count only at the top of the
    // installation and the settings file only in basevrx, whereas vrxconfig.cfg is also refused in
    // a mod's folder, as the row for zelkora shows.
    QTest::newRow("launcher name in a folder") << QByteArray("tools/Launcher.exe") << false;
    QTest::newRow("settings name elsewhere") << QByteArray("Mods/x/vrxsetup.ini") << false;
    QTest::newRow("game") << QByteArray("VRX.exe") << false;
}

void TestInventory::filesAnInventoryNeverLists() {
    QFETCH(QByteArray, path);
    QFETCH(bool, never);
    QCOMPARE(IsNeverInInventory(path), never);
}

// The writer applies the parser's rules before it gives back any text, so a publisher sees the
// error instead of the launchers.
void TestInventory::writerRefusesWhatALauncherWouldRefuse() {
    Result<QByteArray> text = WriteInventory({File("a"), File("a")});
    QVERIFY(!text.Ok());
    QVERIFY2(text.Error().contains("twice"), qPrintable(text.Error()));
    text = WriteInventory({File("basevrx/autoexec.cfg")});
    QVERIFY(!text.Ok());
    QVERIFY(text.Error().contains("player's"));
    // An entry without a digest could not be written as a valid line, so it must make the whole
    // call fail.
    InventoryFile noDigest = File("a");
    noDigest.Sha256.clear();
    QVERIFY(!WriteInventory({noDigest}).Ok());
}

void TestInventory::manifestNamesTheInventoryOfTheInstalledRelease() {
    // Three inventories, two of them for release 36. The one for 35 comes first and must be passed
    // over; of the other two the first wins, which the size 123 rather than 9 shows below.
    const QByteArray body = "<update><lastver>36</lastver>"
                            "<inventory ver='35' size='10' sha256='" +
                            DigestB +
                            "' url='35/'>vrxinventory.txt</inventory>"
                            "<files ver='36'><file url='36/'>a</file></files>"
                            "<inventory ver='36' size='123' sha256='" +
                            DigestA +
                            "' url='36/'>vrxinventory.txt</inventory>"
                            "<inventory ver='36' size='9' sha256='" +
                            DigestB + "' url='x/'>second.txt</inventory></update>";
    // The second argument says whether the manifest counts as signed; the last check of this test
    // passes false for the same body.
    const Manifest manifest = Manifest::Parse(body, true);
    const auto found = InventoryFor(manifest, 36);
    // The answer has two levels: empty when the manifest names no inventory for that release,
    // otherwise a Result that holds the entry or an error.
    QVERIFY(found);
    QVERIFY(found->Ok());
    QCOMPARE((*found)->Ver, 36);
    QCOMPARE((*found)->Size, 123);
    QCOMPARE((*found)->Sha256, QByteArray::fromHex(DigestA));
    // The url is only a prefix and brings its own slash; the file name is the element's text.
    QCOMPARE((*found)->Url + (*found)->Text, QStringLiteral("36/vrxinventory.txt"));
    QVERIFY(!InventoryFor(manifest, 34));
    // The sections are walked as before: the inventory elements are no section of theirs.
    ManifestSections sections = manifest.Sections();
    QStringList names;
    while (sections.NextSection()) {
        names.append(sections.SectionName());
    }
    QCOMPARE(names, (QStringList{"lastver", "inventory", "files", "inventory", "inventory"}));
    // An unsigned manifest cannot vouch for an inventory.
    QVERIFY(!InventoryFor(Manifest::Parse(body, false), 36));
}

// Every element is for release 36, the one asked for, so the version matches and only the fault in
// the row can make it fail.
void TestInventory::unusableInventoryElementsAreFailures_data() {
    QTest::addColumn<QByteArray>("element");
    QTest::newRow("no size") << "<inventory ver='36' sha256='" + DigestA +
                                    "' url='36/'>inv.txt</inventory>";
    QTest::newRow("no digest") << QByteArray("<inventory ver='36' size='5' url='36/'>inv.txt"
                                             "</inventory>");
    // The leading 5 must not be read as the size with the rest ignored.
    QTest::newRow("bad size") << "<inventory ver='36' size='5x' sha256='" + DigestA +
                                     "' url='36/'>inv.txt</inventory>";
    // The number fits a qint64, so a check for a readable number is not enough; there has to be an
    // upper limit.
    QTest::newRow("too large") << "<inventory ver='36' size='999999999999' sha256='" + DigestA +
                                      "' url='36/'>inv.txt</inventory>";
    QTest::newRow("url up") << "<inventory ver='36' size='5' sha256='" + DigestA +
                                   "' url='../'>inv.txt</inventory>";
    QTest::newRow("url with a scheme") << "<inventory ver='36' size='5' sha256='" + DigestA +
                                              "' url='http://evil/'>inv.txt</inventory>";
    QTest::newRow("no text") << "<inventory ver='36' size='5' sha256='" + DigestA +
                                    "' url='36/'></inventory>";
}

void TestInventory::unusableInventoryElementsAreFailures() {
    QFETCH(QByteArray, element);
    const Manifest manifest =
        Manifest::Parse("<update><lastver>36</lastver>" + element + "</update>", true);
    const auto found = InventoryFor(manifest, 36);
    // The answer must be present and failed. An empty one would look like a manifest that names no
    // inventory, and the fault would go unnoticed.
    QVERIFY(found);
    QVERIFY(!found->Ok());
}

// Runs the tests on a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestInventory)
#include "test_inventory.moc"
