// The platform layer's file services through their one interface, on whichever system the
// test runs: the same checks hold the POSIX half here and the Windows half under Windows.

#include "platform/AtomicFile.h"
#include "platform/Folder.h"
#include "platform/FolderWalks.h"
#include "platform/PathEntry.h"
#include "platform/PathInside.h"
#include "platform/TreeRemoval.h"
#include "support/TestFiles.h"
#include "update/OwnFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#include <unistd.h>
#endif

using vrx::test::MakeLink;
using vrx::test::ReadFile;
using vrx::test::WriteFile;

namespace {

QStringList Entries(const QString &folder) {
    return QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

class TestPlatformFiles : public QObject {
    Q_OBJECT

private slots:
    // The target holds its old bytes until the commit and all of the new ones after it; no
    // temporary file stays behind either way.
    void atomicReplace() {
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("vrxsetup.ini"));
        WriteFile(target, "old");
        const vrx::Folder folder = vrx::Folder::Open(dir.path());
        QVERIFY(folder.IsOpen());
        {
            vrx::AtomicFile file(folder, "vrxsetup.ini");
            QVERIFY(file.Open().Ok());
            QVERIFY(file.Write("new bytes").Ok());
            QCOMPARE(ReadFile(target), QByteArray("old"));
        } // destroyed uncommitted
        QCOMPARE(ReadFile(target), QByteArray("old"));
        QCOMPARE(Entries(dir.path()), QStringList{"vrxsetup.ini"});

        vrx::AtomicFile file(folder, "vrxsetup.ini");
        QVERIFY(file.Open().Ok());
        QVERIFY(file.Write("new ").Ok());
        QVERIFY(file.Write("bytes").Ok());
        QCOMPARE(file.Size(), 9);
        QVERIFY(file.Commit(true).Ok());
        QCOMPARE(ReadFile(target), QByteArray("new bytes"));
        QCOMPARE(Entries(dir.path()), QStringList{"vrxsetup.ini"});

        QVERIFY(vrx::WriteFileSafely(target, "third").Ok());
        QCOMPARE(ReadFile(target), QByteArray("third"));
        QCOMPARE(Entries(dir.path()), QStringList{"vrxsetup.ini"});
    }

    // A resumed partial file is taken up where it ended.
    void namedTemporaryResumes() {
        QTemporaryDir dir;
        const vrx::Folder folder = vrx::Folder::Open(dir.path());
        WriteFile(dir.filePath(QStringLiteral("big.pak.part")), "first half;");
        vrx::AtomicFile file(folder, "big.pak");
        QVERIFY(file.OpenNamed("big.pak.part").Ok());
        QCOMPARE(file.Size(), 11);
        QByteArray seen;
        QCOMPARE(file.ReadBack([&seen](QByteArrayView piece) { seen += piece.toByteArray(); }), 0);
        QCOMPARE(seen, QByteArray("first half;"));
        QVERIFY(file.Write("second half").Ok());
        QVERIFY(file.Commit(true).Ok());
        QCOMPARE(ReadFile(dir.filePath(QStringLiteral("big.pak"))),
                 QByteArray("first half;second half"));
        QCOMPARE(Entries(dir.path()), QStringList{"big.pak"});
    }

    // A read-only file is read-only as its owner meant it: nothing replaces it.
    void readOnlyFileIsKept() {
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("autoexec.cfg"));
        WriteFile(target, "mine");
        QVERIFY(QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::ReadUser));
        const vrx::Folder folder = vrx::Folder::Open(dir.path());
        QVERIFY(folder.Lookup("autoexec.cfg").IsReadOnlyFile());
        QVERIFY(vrx::ReplacementRefused(folder, "autoexec.cfg") != 0);
        QVERIFY(!vrx::WriteFileSafely(target, "theirs").Ok());
        QCOMPARE(ReadFile(target), QByteArray("mine"));
        QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }

    // Names in any script reach the file system whole: one made through the platform layer is
    // the one every other program lists.
    void namesInAnyScript() {
        QTemporaryDir dir;
        const vrx::Folder folder = vrx::Folder::Open(dir.path());
        const QString name = QString::fromUtf8("Зелкора ß é.txt");
        vrx::AtomicFile file(folder, vrx::NativeName(name));
        QVERIFY(file.Open().Ok());
        QVERIFY(file.Write("x").Ok());
        QVERIFY(file.Commit(true).Ok());
        QCOMPARE(Entries(dir.path()), QStringList{name});
        QCOMPARE(vrx::DecodedName(vrx::NativeName(name)), name);
        QVERIFY(folder.Lookup(vrx::NativeName(name)).IsFile());
        QCOMPARE(folder.CreateFolder(vrx::NativeName(QString::fromUtf8("Моды"))), 0);
        QVERIFY(QFileInfo(dir.filePath(QString::fromUtf8("Моды"))).isDir());
    }

    // A path is looked up and removed by the rule for names, a link at its end followed only
    // when asked; a path that ends with the delimiter names the folder itself.
    void pathEntries() {
        QTemporaryDir dir;
        const QString folder = dir.path() + QString::fromUtf8("/Моды é");
        QVERIFY(QDir().mkdir(folder));
        WriteFile(folder + QStringLiteral("/Mod.nfo"), "x");
        QVERIFY(vrx::LookupPath(folder).IsDirectory());
        QVERIFY(vrx::LookupPath(folder + u'/').IsDirectory());
        QVERIFY(vrx::LookupPath(folder + QStringLiteral("/Mod.nfo")).IsFile());
        QVERIFY(!vrx::LookupPath(dir.path() + QStringLiteral("/missing/Mod.nfo")).Exists());
        QVERIFY(!vrx::LookupPath(folder + QStringLiteral("/missing")).Exists());
        QCOMPARE(vrx::RemoveFileAt(folder + QStringLiteral("/Mod.nfo")), 0);
        QVERIFY(!vrx::LookupPath(folder + QStringLiteral("/Mod.nfo")).Exists());
        QVERIFY(vrx::RemoveFileAt(folder + QStringLiteral("/Mod.nfo")) != 0);
#ifndef Q_OS_WIN
        // A name in other bytes is found by them, and a link by itself unless followed.
        const QByteArray bytes = QFile::encodeName(dir.path()) + "/caf\xe9";
        QVERIFY(::mkdir(bytes.constData(), 0700) == 0);
        QVERIFY(::symlink(bytes.constData(), (bytes + "-link").constData()) == 0);
        QVERIFY(vrx::LookupPath(vrx::DecodedName(bytes)).IsDirectory());
        QVERIFY(vrx::LookupPath(vrx::DecodedName(bytes + "-link")).IsDirectory());
        QVERIFY(vrx::LookupPath(vrx::DecodedName(bytes + "-link"), false).IsLink());
        QCOMPARE(vrx::RemoveFileAt(vrx::DecodedName(bytes + "-link")), 0);
        QVERIFY(vrx::LookupPath(vrx::DecodedName(bytes)).IsDirectory());
        QVERIFY(::rmdir(bytes.constData()) == 0); // which Qt's own removal could not name
#endif
    }

    // One file under two spellings is one file by its identity; names compare by the
    // folder's rule, which on Windows always ignores case.
    void sameEntryAndSameName() {
        QTemporaryDir dir;
        WriteFile(dir.filePath(QStringLiteral("Launcher.exe")), "me");
        const vrx::Folder folder = vrx::Folder::Open(dir.path());
        const vrx::EntryInfo launcher = folder.Lookup("Launcher.exe");
        QVERIFY(launcher.IsFile());
        QVERIFY(launcher.IsSameEntry(folder.Lookup("Launcher.exe")));
#ifdef Q_OS_WIN
        QVERIFY(folder.IgnoresCase());
        QVERIFY(launcher.IsSameEntry(folder.Lookup("LAUNCHER.EXE")));
#else
        QVERIFY(!folder.IgnoresCase()); // the test folder lies on a case-sensitive file system
        QVERIFY(!folder.Lookup("LAUNCHER.EXE").Exists());
#endif
        QVERIFY(vrx::SameName("Launcher.exe", "LAUNCHER.EXE", true));
        QVERIFY(!vrx::SameName("Launcher.exe", "LAUNCHER.EXE", false));
        QVERIFY(!vrx::SameName("Launcher.exe", "Launcher.exe_", true));
        QVERIFY(vrx::SameName(vrx::NativeName(QString::fromUtf8("Зелкора")),
                              vrx::NativeName(QString::fromUtf8("ЗЕЛКОРА")), true));
        // Bytes that are not UTF-8 may be letters of the disk's own code page, which it may fold
        // together: ignoring case they might be the same, so they count as the same.
        QVERIFY(vrx::SameName("caf\xe9", "CAF\xc9", true));
        QVERIFY(!vrx::SameName("caf\xe9", "caf\xc9", false));
    }

    // The launcher's own files are known by the file they are, under any name the file
    // system gives them: another letter case where it ignores case, another hard link.
    void ownFilesUnderOtherNames() {
        QTemporaryDir dir;
        const QString appDir = QDir::toNativeSeparators(dir.path()) + QDir::separator();
        WriteFile(dir.filePath(QStringLiteral("Launcher.exe")), "me");
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("basevrx")));
        WriteFile(dir.filePath(QStringLiteral("basevrx/vrxsetup.ini")), "[LAUNCHER]\r\n");
        const vrx::Folder app = vrx::Folder::Open(dir.path());
        const vrx::Folder settings = vrx::Folder::Open(dir.filePath(QStringLiteral("basevrx")));
        QCOMPARE(settings.HardLink("vrxsetup.ini", "copy.ini"), 0);

        const vrx::OwnFiles own(appDir);
        using Role = vrx::OwnFiles::Role;
        QCOMPARE(own.RoleOf(settings, "copy.ini"), Role::Protected);
        QCOMPARE(own.RoleOf(settings, "vrxsetup.ini"), Role::Protected);
        QCOMPARE(own.RoleOf(app, "Launcher.exe"), Role::Launcher);
        QCOMPARE(own.RoleOf(app, "other.ini"), Role::Ordinary);
        const Role upper = app.IgnoresCase() ? Role::Launcher : Role::Ordinary;
        QCOMPARE(own.RoleOf(app, "LAUNCHER.EXE"), upper);
        QCOMPARE(own.RoleOf(settings, "VRXSETUP.INI"),
                 settings.IgnoresCase() ? Role::Protected : Role::Ordinary);
    }

    // Nothing on the way leads out of the root: not "..", not a link to a folder outside.
    // A link that stays inside is followed.
    void resolutionStaysInside() {
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("root/maps")));
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("outside")));
        WriteFile(dir.filePath(QStringLiteral("outside/secret.txt")), "keep");
        const vrx::Folder root = vrx::Folder::Open(dir.filePath(QStringLiteral("root")));

        QCOMPARE(vrx::ResolveInside(root, QStringLiteral("../outside/secret.txt"), true).Result,
                 vrx::PathInside::Outcome::Outside);
        QCOMPARE(vrx::ResolveInside(root, QStringLiteral("maps/../../x"), true).Result,
                 vrx::PathInside::Outcome::Outside);
        const vrx::PathInside inside = vrx::ResolveInside(root, QStringLiteral("maps/a.map"), true);
        QVERIFY(inside.IsInside());
        QCOMPARE(inside.Leaf, QByteArray("a.map"));

        const QString linkOut = dir.filePath(QStringLiteral("root/out"));
        if (const QString why = MakeLink(dir.filePath(QStringLiteral("outside")), linkOut);
            !why.isEmpty()) {
            QSKIP(qPrintable(why));
        }
        QCOMPARE(vrx::ResolveInside(root, QStringLiteral("out/secret.txt"), true).Result,
                 vrx::PathInside::Outcome::Outside);
        // The link itself, as the last part, is what is meant: removing it removes the link.
        const vrx::PathInside link = vrx::ResolveInside(root, QStringLiteral("out"), false);
        QVERIFY(link.IsInside());
        QVERIFY(link.Parent().Lookup(link.Leaf).IsLink());
        QVERIFY(!link.Parent().OpenChild(link.Leaf).IsOpen());

        QVERIFY(MakeLink(dir.filePath(QStringLiteral("root/maps")),
                         dir.filePath(QStringLiteral("root/levels")))
                    .isEmpty());
        QVERIFY(vrx::ResolveInside(root, QStringLiteral("levels/a.map"), true).IsInside());

        // Removing the tree removes the links, never what lies behind them.
        QCOMPARE(vrx::RemoveTree(vrx::Folder::Open(dir.path()), "root", true, true), 0);
        QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("root"))));
        QCOMPARE(ReadFile(dir.filePath(QStringLiteral("outside/secret.txt"))), QByteArray("keep"));
    }

    // A link that names a place by a whole path is followed only to a place at or below the
    // root's real path, compared part by part and by the system's rule for letter case.
    void absoluteLinksStayBelowTheRoot_data() {
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("inside");
        QTest::newRow("a folder inside") << "root/maps" << true;
        QTest::newRow("the root itself") << "root" << true;
        QTest::newRow("a folder whose name starts as the root's") << "root-other" << false;
        QTest::newRow("a folder outside") << "outside" << false;
#ifdef Q_OS_WIN
        QTest::newRow("a folder inside, in other letter case") << "ROOT/MAPS" << true;
#else
        QTest::newRow("a folder inside, in other letter case") << "ROOT/MAPS" << false;
#endif
    }

    void absoluteLinksStayBelowTheRoot() {
        QFETCH(QString, target);
        QFETCH(bool, inside);
        QTemporaryDir dir;
        const QString base = QFileInfo(dir.path()).canonicalFilePath();
        for (const char *folder : {"root/maps", "root-other", "outside", "ROOT/MAPS"}) {
            QVERIFY(QDir(base).mkpath(QString::fromLatin1(folder)));
        }
        for (const char *folder : {"root/maps", "root-other", "outside"}) {
            WriteFile(base + u'/' + QString::fromLatin1(folder) + QStringLiteral("/a.map"), "x");
        }
        if (const QString why = MakeLink(base + u'/' + target, base + QStringLiteral("/root/to"));
            !why.isEmpty()) {
            QSKIP(qPrintable(why));
        }
        const vrx::Folder root = vrx::Folder::Open(base + QStringLiteral("/root"));
        const vrx::PathInside place = vrx::ResolveInside(root, QStringLiteral("to/a.map"), true);
        QCOMPARE(place.Result,
                 inside ? vrx::PathInside::Outcome::Inside : vrx::PathInside::Outcome::Outside);
    }

    // The comparison behind it, with either rule for letter case, so both are held on every
    // system: part by part, never a folder that only starts with the root's name.
    void pathBelowTheRoot_data() {
        QTest::addColumn<QByteArray>("root");
        QTest::addColumn<QByteArray>("target");
        QTest::addColumn<bool>("ignoreCase");
        QTest::addColumn<QByteArray>("rest"); // "-": none
        QTest::newRow("below") << QByteArray("/games/vrx") << QByteArray("/games/vrx/maps/a")
                               << false << QByteArray("/maps/a");
        QTest::newRow("the root itself")
            << QByteArray("/games/vrx") << QByteArray("/games/vrx") << false << QByteArray("");
        QTest::newRow("a name that starts as the root's")
            << QByteArray("/games/vrx") << QByteArray("/games/vrx-other/maps") << true
            << QByteArray("-");
        QTest::newRow("above") << QByteArray("/games/vrx") << QByteArray("/games") << true
                               << QByteArray("-");
        QTest::newRow("other case, byte for byte")
            << QByteArray("/games/vrx") << QByteArray("/GAMES/VRX/maps") << false
            << QByteArray("-");
        QTest::newRow("other case, case ignored")
            << QByteArray("/games/vrx") << QByteArray("/GAMES/VRX/maps") << true
            << QByteArray("/maps");
        QTest::newRow("other case in another script")
            << QByteArray("/games/\xd0\x97\xd0\xb5\xd0\xbb")
            << QByteArray("/games/\xd0\x97\xd0\x95\xd0\x9b/x") << true << QByteArray("/x");
        QTest::newRow("bytes that are no text")
            << QByteArray("/games/\xff") << QByteArray("/games/\xff/x") << false
            << QByteArray("/x");
#ifdef Q_OS_WIN
        // A junction's target is written with backslashes, a program's path with either.
        QTest::newRow("either slash")
            << QByteArray("C:\\Games\\VRX") << QByteArray("c:/games/vrx\\maps") << true
            << QByteArray("/maps");
#endif
        QTest::newRow("no root") << QByteArray() << QByteArray("/games") << false
                                 << QByteArray("-");
    }

    void pathBelowTheRoot() {
        QFETCH(QByteArray, root);
        QFETCH(QByteArray, target);
        QFETCH(bool, ignoreCase);
        QFETCH(QByteArray, rest);
        const std::optional<QByteArray> below = vrx::PathBelow(root, target, ignoreCase);
        QCOMPARE(below.value_or("-"), rest);
    }

    // A folder kept from an earlier walk leads where a walk from the root leads, whatever the
    // name taken from it: a link that climbs out of the folder, "..", one that leads outside.
    void keptFoldersLeadWhereAWalkLeads_data() {
        QTest::addColumn<QString>("relative");
        QTest::addColumn<bool>("followLast");
        QTest::addColumn<bool>("links"); // the row needs the tree's links
        QTest::newRow("a file") << "maps/a.map" << true << false;
        QTest::newRow("a new name") << "maps/new.map" << true << false;
        QTest::newRow("a name not followed") << "maps/a.map" << false << false;
        QTest::newRow("a link climbing out of its folder") << "maps/up" << true << true;
        QTest::newRow("that link itself") << "maps/up" << false << true;
        QTest::newRow("a link leading outside") << "maps/out" << true << true;
        QTest::newRow("through a linked folder") << "levels/a.map" << true << true;
        QTest::newRow("back up on the way") << "maps/deep/../a.map" << true << false;
        QTest::newRow("a folder by \"..\"") << "maps/deep/.." << false << false;
        QTest::newRow("a missing folder") << "none/x.map" << true << false;
        QTest::newRow("a file on the way") << "top.txt/x" << true << false;
    }

    void keptFoldersLeadWhereAWalkLeads() {
        QFETCH(QString, relative);
        QFETCH(bool, followLast);
        QFETCH(bool, links);
        QTemporaryDir dir;
        const QString base = dir.filePath(QStringLiteral("root/"));
        WriteFile(base + QStringLiteral("maps/a.map"), "a");
        WriteFile(base + QStringLiteral("maps/deep/b.map"), "b");
        WriteFile(base + QStringLiteral("top.txt"), "top");
        WriteFile(dir.filePath(QStringLiteral("secret.txt")), "keep");
        if (links) {
            VRX_LINK_OR_SKIP(QStringLiteral("../top.txt"), base + QStringLiteral("maps/up"));
            VRX_LINK_OR_SKIP(dir.filePath(QStringLiteral("secret.txt")),
                             base + QStringLiteral("maps/out"));
            VRX_LINK_OR_SKIP(base + QStringLiteral("maps"), base + QStringLiteral("levels"));
        }
        const vrx::Folder root = vrx::Folder::Open(base);
        QVERIFY(root.IsOpen());

        const vrx::FolderWalks walks;
        const QString folder = relative.left(relative.lastIndexOf(u'/') + 1);
        (void)walks.Resolve(root, folder + QStringLiteral("other.map"), true); // kept from here on
        for (int time = 0; time < 2; ++time) {
            const vrx::PathInside kept = walks.Resolve(root, relative, followLast);
            const vrx::PathInside walked = vrx::ResolveInside(root, relative, followLast);
            QCOMPARE(kept.Result, walked.Result);
            QCOMPARE(kept.Error, walked.Error);
            QCOMPARE(walks.IsFolder(root, folder),
                     vrx::ResolveInside(root, folder, true).IsFolder());
            QCOMPARE(walks.IsOutside(root, folder),
                     vrx::ResolveInside(root, folder, false).Result ==
                         vrx::PathInside::Outcome::Outside);
            if (!walked.IsInside()) {
                continue;
            }
            QCOMPARE(kept.Leaf, walked.Leaf);
            QVERIFY(kept.Parent().IsSameFolder(walked.Parent()));
            QCOMPARE(kept.LeafEntry.has_value(), walked.LeafEntry.has_value());
            if (walked.LeafEntry) {
                QCOMPARE(kept.LeafEntry->Exists(), walked.LeafEntry->Exists());
                QCOMPARE(kept.LeafEntry->IsLink(), walked.LeafEntry->IsLink());
                QCOMPARE(kept.LeafEntry->IsSameEntry(*walked.LeafEntry),
                         walked.LeafEntry->Exists());
            }
        }
    }

    // A tree goes as a whole; a read-only file stops the walk where it stands.
    void treeRemoval() {
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("Mods/Old/maps/deep")));
        WriteFile(dir.filePath(QStringLiteral("Mods/Old/Mod.nfo")), "x");
        WriteFile(dir.filePath(QStringLiteral("Mods/Old/maps/deep/a.map")), "x");
        const vrx::Folder mods = vrx::Folder::Open(dir.filePath(QStringLiteral("Mods")));
        QCOMPARE(vrx::RemoveTree(mods, "Old", true, true), 0);
        QCOMPARE(Entries(dir.filePath(QStringLiteral("Mods"))), QStringList());

        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("Mods/Kept")));
        const QString locked = dir.filePath(QStringLiteral("Mods/Kept/locked.cfg"));
        WriteFile(locked, "x");
        QVERIFY(QFile::setPermissions(locked, QFileDevice::ReadOwner));
        QVERIFY(vrx::RemoveTree(mods, "Kept", true, true) != 0);
        QVERIFY(QFileInfo::exists(locked));
        QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        QVERIFY(!vrx::DeleteTree(dir.filePath(QStringLiteral("Mods/missing/")), true, true));
    }
};

QTEST_GUILESS_MAIN(TestPlatformFiles)
#include "test_platform_files.moc"
