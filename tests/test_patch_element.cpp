// The patch element as the launcher and the publisher both read it: a malformed one is passed
// over, and one that names another file does not belong to the file before it.
#include "manifest/PatchElement.h"

#include <QtTest>

using namespace vrx;

namespace {

// Both are valid 64-digit hex strings. A64 repeats one letter, so its capital form differs in
// every character; B64 runs through all 16 hex digits four times. Being unequal, they show up a
// base and a digest that were swapped.
const QString A64 = QString(64, u'a');
const QString B64 = QStringLiteral("0123456789abcdef").repeated(4);

} // namespace

// Qt Test runs each slot once per row of the slot with the same name plus _data. The two are tied
// only by column name and type, so a column changed in one must change in the other.
class TestPatchElement : public QObject {
    Q_OBJECT

private slots:
    void readsOnlyAWellFormedElement_data();
    void readsOnlyAWellFormedElement();
    void attributesReadBackAsWritten();
    void belongsOnlyToItsOwnFile_data();
    void belongsOnlyToItsOwnFile();
};

void TestPatchElement::readsOnlyAWellFormedElement_data() {
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("size");
    QTest::addColumn<QString>("sha256");
    QTest::addColumn<bool>("read");

    QTest::newRow("well formed") << A64 << "1234" << B64 << true;
    // The digest is taken in either case, unlike the base, which is refused in capitals further
    // down.
    QTest::newRow("digest in capitals") << A64 << "1234" << B64.toUpper() << true;
    // Eighteen nines is the longest size accepted. Nineteen nines would pass the qint64 maximum of
    // 9223372036854775807, so the limit on digits keeps the number from overflowing.
    QTest::newRow("size of 18 digits") << A64 << QString(18, u'9') << B64 << true;
    QTest::newRow("no base") << ""
                             << "1234" << B64 << false;
    QTest::newRow("base in capitals") << A64.toUpper() << "1234" << B64 << false;
    QTest::newRow("base too short") << A64.left(63) << "1234" << B64 << false;
    // Right length, wrong alphabet: counting characters alone would let this one through.
    QTest::newRow("base not hex") << QString(64, u'g') << "1234" << B64 << false;
    QTest::newRow("no size") << A64 << "" << B64 << false;
    QTest::newRow("size of 19 digits") << A64 << QString(19, u'9') << B64 << false;
    // A minus sign and a leading blank are both refused, so a size consists of digits only.
    QTest::newRow("negative size") << A64 << "-1" << B64 << false;
    QTest::newRow("size with blank") << A64 << " 12" << B64 << false;
    QTest::newRow("no digest") << A64 << "1234"
                               << "" << false;
    QTest::newRow("digest too long") << A64 << "1234" << B64 + u'0' << false;
}

void TestPatchElement::readsOnlyAWellFormedElement() {
    QFETCH(QString, base);
    QFETCH(QString, size);
    QFETCH(QString, sha256);
    QFETCH(bool, read);

    // Folder, URL and text stay fixed and good in every row, so only base, size and digest decide
    // the result.
    const std::optional<PatchElement> patch =
        ReadPatchElement(QStringLiteral("maps\\"), QStringLiteral("36/patches/maps/"), base, size,
                         sha256, QStringLiteral("arena.pak.zst"));
    // QCOMPARE leaves the slot when it fails, so patch is dereferenced below only when it holds a
    // value.
    QCOMPARE(patch.has_value(), read);
    if (read) {
        QCOMPARE(patch->Base.toHex(), base.toLatin1());
        QCOMPARE(patch->Size, size.toLongLong());
        // toHex writes lower case, so the expected digest is lowered first. The base needs no such
        // step because only lower case is accepted for it.
        QCOMPARE(patch->Sha256.toHex(), sha256.toLower().toLatin1());
        // The download path is the URL followed by the element's text, with nothing put between
        // them.
        QCOMPARE(patch->DownloadPath(), QStringLiteral("36/patches/maps/arena.pak.zst"));
    }
}

// Parses an element, writes its attributes out and parses those again. The digest goes in as
// capitals, so the trip also covers the change of case that the first reading allows.
void TestPatchElement::attributesReadBackAsWritten() {
    const std::optional<PatchElement> patch =
        ReadPatchElement(QStringLiteral("maps\\"), QStringLiteral("36/patches/maps/"), A64,
                         QStringLiteral("77"), B64.toUpper(), QStringLiteral("arena.pak.zst"));
    QVERIFY(patch);
    // The hash serves lookup by name but keeps no order, so the names are also collected in a
    // list.
    QHash<QString, QString> written;
    QStringList order;
    for (const auto &[name, value] : patch->Attributes()) {
        written.insert(name, value);
        order << name;
    }
    QCOMPARE(order, (QStringList{"dir", "base", "size", "sha256", "url"}));
    // Digests are written as publishers write them: lower case.
    QCOMPARE(written.value("sha256"), B64);
    // The file name is the element's text and not an attribute, so it is handed over from the
    // first reading.
    const std::optional<PatchElement> again =
        ReadPatchElement(written.value("dir"), written.value("url"), written.value("base"),
                         written.value("size"), written.value("sha256"), patch->Text);
    QVERIFY(again);
    QCOMPARE(again->Base, patch->Base);
    QCOMPARE(again->Size, patch->Size);
    QCOMPARE(again->Sha256, patch->Sha256);
    QCOMPARE(again->Dir, patch->Dir);
    QCOMPARE(again->Url, patch->Url);
}

void TestPatchElement::belongsOnlyToItsOwnFile_data() {
    QTest::addColumn<QString>("fileDir");
    QTest::addColumn<QString>("fileText");
    QTest::addColumn<QString>("patchDir");
    QTest::addColumn<QString>("patchText");
    QTest::addColumn<bool>("belongs");

    QTest::newRow("its file") << "maps\\"
                              << "arena.pak"
                              << "maps\\"
                              << "arena.pak.zst" << true;
    // An empty folder on both sides is a match, not a missing value.
    QTest::newRow("both in the base folder") << ""
                                             << "a.pak"
                                             << ""
                                             << "a.pak.zst" << true;
    QTest::newRow("other folder") << "maps\\"
                                  << "arena.pak"
                                  << ""
                                  << "arena.pak.zst" << false;
    // Folder names are compared with case, even where the file system would treat both as one
    // folder.
    QTest::newRow("folder in other case") << "maps\\"
                                          << "arena.pak"
                                          << "MAPS\\"
                                          << "arena.pak.zst" << false;
    QTest::newRow("other file") << "maps\\"
                                << "arena.pak"
                                << "maps\\"
                                << "other.pak.zst" << false;
    // The patch's text must be the file's name plus ".zst": "arena.pak" needs "arena.pak.zst". The
    // bare name, a capital suffix and another suffix all fail.
    QTest::newRow("no suffix") << "maps\\"
                               << "arena.pak"
                               << "maps\\"
                               << "arena.pak" << false;
    QTest::newRow("suffix in capitals") << "maps\\"
                                        << "arena.pak"
                                        << "maps\\"
                                        << "arena.pak.ZST" << false;
    QTest::newRow("other suffix") << "maps\\"
                                  << "arena.pak"
                                  << "maps\\"
                                  << "arena.pak.xz" << false;
    // Joining the empty name and ".zst" gives exactly the patch's text, so the suffix rule alone
    // would match. The empty file name has to be refused separately.
    QTest::newRow("file without a name") << ""
                                         << ""
                                         << ""
                                         << ".zst" << false;
}

void TestPatchElement::belongsOnlyToItsOwnFile() {
    QFETCH(QString, fileDir);
    QFETCH(QString, fileText);
    QFETCH(QString, patchDir);
    QFETCH(QString, patchText);
    QFETCH(bool, belongs);

    // Base, size and digest are valid in every row, so the element is read and only folder and
    // name are tested. An empty URL does not stop the reading.
    const std::optional<PatchElement> patch =
        ReadPatchElement(patchDir, QString(), A64, QStringLiteral("10"), B64, patchText);
    QVERIFY(patch);
    QCOMPARE(PatchBelongsTo(*patch, fileDir, fileText), belongs);
}

// The class with Q_OBJECT lives in this .cpp, so its moc output has to be included after it.
QTEST_GUILESS_MAIN(TestPatchElement)
#include "test_patch_element.moc"
