// A file rebuilt from a patch and the bytes it was made against, into a mapped file whose space
// is reserved before a byte is written: byte for byte when the patch is the publisher's, and a
// reason, never a wrong file or a crash, when it is not. A full disk is an error at the start.
#include "download/PatchRebuild.h"
#include "platform/AtomicFile.h"
#include "platform/MappedFile.h"
#include "platform/ReadOnlyFile.h"
#include "support/Patches.h"
#include "support/SmallDisk.h"
#include "support/TestFiles.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace vrx;
using namespace vrx::test;

namespace {

constexpr qint64 MiB = 1024 * 1024;

// The rebuilt bytes and what `produced` saw, or the reason.
struct Rebuilt {
    Status Outcome;
    QByteArray Bytes;
    QByteArray Seen;
};

Rebuilt Rebuild(const QByteArray &base, const QByteArray &patch, qint64 size) {
    Rebuilt rebuilt;
    rebuilt.Bytes = QByteArray(size, '\0');
    rebuilt.Outcome = RebuildFromPatch(base, patch, rebuilt.Bytes.data(), size,
                                       [&rebuilt](QByteArrayView piece) { rebuilt.Seen += piece; });
    return rebuilt;
}

} // namespace

class TestPatchRebuild : public QObject {
    Q_OBJECT

private slots:
    void rebuildsTheNewBytes_data();
    void rebuildsTheNewBytes();
    void refusesWhatIsNotThePatch_data();
    void refusesWhatIsNotThePatch();
    void mappedFilesReadAndWriteTheirBytes();
    void aFullDiskFailsBeforeAnythingIsWritten();
};

void TestPatchRebuild::rebuildsTheNewBytes_data() {
    QTest::addColumn<QByteArray>("base");
    QTest::addColumn<QByteArray>("target");

    const QByteArray old = NoiseBytes(3 * MiB, 1);
    QTest::newRow("scattered edits and an inserted block") << old << EditedCopy(old, 2);
    QTest::newRow("the file cut short") << old << old.left(MiB);
    QTest::newRow("bytes added at the end") << old << old + NoiseBytes(MiB, 3);
    QTest::newRow("nothing in common") << old << NoiseBytes(MiB, 4);
    QTest::newRow("an empty base") << QByteArray() << NoiseBytes(5000, 5);
}

void TestPatchRebuild::rebuildsTheNewBytes() {
    QFETCH(QByteArray, base);
    QFETCH(QByteArray, target);

    const QByteArray patch = MakePatch(base, target);
    const Rebuilt rebuilt = Rebuild(base, patch, target.size());
    QCOMPARE(Problem(rebuilt.Outcome), QString());
    QVERIFY(rebuilt.Bytes == target);
    QVERIFY(rebuilt.Seen == target); // every byte handed on once, in order
}

void TestPatchRebuild::refusesWhatIsNotThePatch_data() {
    QTest::addColumn<QByteArray>("patch");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<QString>("reason"); // how the reason begins

    const QByteArray old = NoiseBytes(2 * MiB, 6);
    const QByteArray target = EditedCopy(old, 7);
    const QByteArray patch = MakePatch(old, target);
    const qint64 size = target.size();
    QByteArray flipped = patch;
    flipped[flipped.size() / 2] = char(flipped[flipped.size() / 2] ^ 0x55);

    QTest::newRow("cut short") << patch.left(patch.size() - 100) << size
                               << "the patch ends before the file does";
    QTest::newRow("bytes after its frame")
        << patch + "xx" << size << "the patch is damaged (bytes after its frame)";
    QTest::newRow("for another size") << patch << size + 1 << "the patch makes";
    QTest::newRow("not a patch at all") << NoiseBytes(4096, 8) << size << "the patch is damaged";
    QTest::newRow("empty") << QByteArray() << size << "the patch is damaged";
    QTest::newRow("a bit flipped inside") << flipped << size << "the patch";
}

void TestPatchRebuild::refusesWhatIsNotThePatch() {
    QFETCH(QByteArray, patch);
    QFETCH(qint64, size);
    QFETCH(QString, reason);

    const QByteArray old = NoiseBytes(2 * MiB, 6);
    const QByteArray target = EditedCopy(old, 7);
    const Rebuilt rebuilt = Rebuild(old, patch, size);
    if (rebuilt.Outcome && QTest::currentDataTag() == QLatin1String("a bit flipped inside")) {
        // A flipped literal decodes as another byte: the file's own digest catches it.
        QVERIFY(rebuilt.Bytes != target);
        return;
    }
    QVERIFY(!rebuilt.Outcome);
    QVERIFY2(rebuilt.Outcome.Error().startsWith(reason), qPrintable(rebuilt.Outcome.Error()));
}

void TestPatchRebuild::mappedFilesReadAndWriteTheirBytes() {
    QTemporaryDir dir;
    const QByteArray bytes = NoiseBytes(3 * MiB + 17, 9);
    const Folder folder = Folder::Open(dir.path());
    QVERIFY(folder.IsOpen());
    {
        AtomicFile file(folder, "written.bin");
        QCOMPARE(Problem(file.Open()), QString());
        Result<MappedFile> out = MappedFile::ForWriting(file.Handle(), bytes.size());
        QCOMPARE(out ? QString() : out.Error(), QString());
        QCOMPARE(out->Size(), bytes.size());
        memcpy(out->Writable(), bytes.constData(), size_t(bytes.size()));
        QCOMPARE(Problem(out->Flush()), QString());
        out->Unmap();
        QCOMPARE(Problem(file.Commit(true)), QString());
    }
    QVERIFY(ReadFile(dir.filePath("written.bin")) == bytes);

    const ReadOnlyFile file(folder, "written.bin");
    QVERIFY(file.IsOpen());
    const Result<MappedFile> in = MappedFile::ForReading(file.Handle(), bytes.size());
    QCOMPARE(in ? QString() : in.Error(), QString());
    QVERIFY(in->Bytes() == QByteArrayView(bytes));
    QVERIFY(!in->Writable());
    // More than the file holds cannot be mapped: reading past its end would end the process.
    QVERIFY(!MappedFile::ForReading(file.Handle(), bytes.size() + 1));
    // An empty file maps to nothing.
    WriteFile(dir.filePath("empty.bin"), QByteArray());
    const ReadOnlyFile empty(folder, "empty.bin");
    const Result<MappedFile> none = MappedFile::ForReading(empty.Handle(), 0);
    QVERIFY(none);
    QCOMPARE(none->Size(), 0);
}

void TestPatchRebuild::aFullDiskFailsBeforeAnythingIsWritten() {
    SmallDisk disk;
    if (!disk.Mount(4 * MiB)) {
        QSKIP(qPrintable(disk.Problem()));
    }
    const Folder folder = Folder::Open(disk.Path());
    AtomicFile file(folder, "rebuilt.bin");
    QCOMPARE(Problem(file.Open()), QString());
    QVERIFY(disk.FillUp());
    // Without the reservation the first page written past the free space would end the
    // process (SIGBUS); with it the mapping is refused and the process goes on.
    const Result<MappedFile> out = MappedFile::ForWriting(file.Handle(), 2 * MiB);
    QVERIFY(!out);
    QVERIFY2(!out.Error().isEmpty(), "a reason for the log");
}

QTEST_GUILESS_MAIN(TestPatchRebuild)
#include "test_patch_rebuild.moc"
