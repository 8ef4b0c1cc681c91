// What a release writes beside its section: a zstd patch for each changed file, pruned after
// the last few releases, and a signed inventory of the whole new game; check reads both as
// launchers will. Real folders, the built tool, and what it wrote read back through the
// launcher's own readers (and, for a patch, the zstd command-line tool).
#include "manifest/Inventory.h"
#include "manifest/ManifestReader.h"
#include "manifest/PatchElement.h"
#include "support/PublishTool.h"
#include "support/Signing.h"
#include "support/TestFiles.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtTest>

using namespace vrx;
using vrx::test::ReadFile;
using vrx::test::RunPublishTool;
using vrx::test::ToolRun;
using vrx::test::WriteFile;

namespace {

constexpr qsizetype ArchiveSize = 4 * 1024 * 1024;

QByteArray RandomBytes(qsizetype size, quint32 seed) {
    QRandomGenerator random(seed);
    QByteArray bytes(size, Qt::Uninitialized);
    random.fillRange(reinterpret_cast<quint32 *>(bytes.data()), size / 4);
    return bytes;
}

// The archive with scattered edits and one inserted block, as a map change makes it.
QByteArray Edited(QByteArray bytes, quint32 seed) {
    QRandomGenerator random(seed);
    for (int i = 0; i < 64; ++i) {
        const qsizetype at = random.bounded(bytes.size() - 64);
        bytes.replace(at, 32, RandomBytes(32, seed + i + 1));
    }
    bytes.insert(bytes.size() / 3, RandomBytes(4096, seed + 100));
    return bytes;
}

QByteArray Sha256(const QByteArray &bytes) {
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
}

// One child of a section, in document order, as the XML has it.
struct Child {
    QString Section; // "files 34"
    QString Name;
    QXmlStreamAttributes Attributes;
    QString Text;

    QString Attribute(const char *name) const {
        return Attributes.value(QLatin1String(name)).toString();
    }
};

QList<Child> SectionChildren(const QByteArray &manifest) {
    QXmlStreamReader xml(manifest);
    QList<Child> children;
    int depth = 0;
    QString section;
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::EndElement) {
            --depth;
        } else if (token == QXmlStreamReader::StartElement && ++depth == 2) {
            section = xml.name().toString() + u' ' +
                      xml.attributes().value(QStringLiteral("ver")).toString();
        } else if (token == QXmlStreamReader::StartElement && depth == 3) {
            Child child{section, xml.name().toString(), xml.attributes(), QString()};
            child.Text = xml.readElementText();
            --depth;
            children << child;
        }
    }
    return children;
}

// The patches launchers use, by section: each right after the file it belongs to.
QMap<QString, QList<PatchElement>> UsedPatches(const QByteArray &manifest) {
    QMap<QString, QList<PatchElement>> patches;
    const QList<Child> children = SectionChildren(manifest);
    for (qsizetype i = 1; i < children.size(); ++i) {
        const Child &file = children.at(i - 1);
        const Child &child = children.at(i);
        if (child.Name != PatchNames::Element) {
            continue;
        }
        const std::optional<PatchElement> patch = ReadPatchElement(
            child.Attribute("dir"), child.Attribute("url"), child.Attribute("base"),
            child.Attribute("size"), child.Attribute("sha256"), child.Text);
        if (patch && file.Name == QLatin1String("file") &&
            PatchBelongsTo(*patch, file.Attribute("dir"), file.Text)) {
            patches[child.Section] << *patch;
        }
    }
    return patches;
}

// Every action of every section as the launcher's parsed manifest gives it.
QStringList ActionsRead(const QByteArray &manifest) {
    const Manifest parsed = Manifest::Parse(manifest, true);
    ManifestSections sections = parsed.Sections();
    QStringList actions;
    while (sections.NextSection()) {
        while (const std::optional<ManifestAction> action = sections.NextAction()) {
            actions << QStringList{sections.SectionName(),
                                   sections.SectionAttribute(QStringLiteral("ver")),
                                   QString::number(int(action->Type)),
                                   action->Dir,
                                   action->Url,
                                   action->NewName,
                                   action->Text,
                                   action->SizeText,
                                   action->Sha256Text,
                                   action->HasAllFacts() ? "facts" : "no facts"}
                           .join(u'|');
        }
    }
    return actions;
}

QStringList FilesBelow(const QString &root) {
    QStringList files;
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        files << QDir(root).relativeFilePath(it.next());
    }
    files.sort();
    return files;
}

} // namespace

class TestPublishPatches : public QObject {
    Q_OBJECT

private slots:
    void init() {
        Dir.emplace();
        QVERIFY(Dir->isValid());
        Server = Dir->filePath(QStringLiteral("server"));
        Update = Server + QStringLiteral("/files/update/");
        Manifest = Update + QStringLiteral("vrxupdate.xml");
        Key = Dir->filePath(QStringLiteral("publisher.key"));
        const ToolRun keygen = RunPublishTool({QStringLiteral("keygen"), Key});
        QCOMPARE(keygen.Code, 0);
        PublicKey = keygen.Out.trimmed();
    }

    // A 4 MiB archive with scattered edits and an inserted block: the patch is a small part of
    // the file, lies where its element says with its size and digest, applies to the old bytes
    // and rebuilds the new ones byte for byte. A new file and a file too small to gain get none.
    void patchRebuildsTheChangedFile() {
        const QByteArray old = RandomBytes(ArchiveSize, 7);
        const QByteArray fresh = Edited(old, 7);
        Game(QStringLiteral("old"), {{"maps/arena.pak", old}, {"small.cfg", "a = 1"}});
        Game(QStringLiteral("new"), {{"maps/arena.pak", fresh},
                                     {"small.cfg", "a = 2"},
                                     {"maps/new.map", RandomBytes(65536, 8)}});
        const ToolRun run = Release(QStringLiteral("old"), QStringLiteral("new"));
        QVERIFY2(run.Code == 0, qPrintable(run.Err));
        QVERIFY2(run.Out.contains(QStringLiteral("patch 1")), qPrintable(run.Out));

        const QList<Child> children = SectionChildren(ReadFile(Manifest));
        QStringList names;
        for (const Child &child : children) {
            names << child.Name + u' ' + child.Text;
        }
        QCOMPARE(names, (QStringList{"file arena.pak", "patch arena.pak.zst", "file new.map",
                                     "file small.cfg"}));
        const QList<PatchElement> patches = UsedPatches(ReadFile(Manifest)).value("files 34");
        QCOMPARE(patches.size(), 1);
        const PatchElement &patch = patches.first();
        QCOMPARE(patch.Url, QStringLiteral("34/patches/maps/"));
        QCOMPARE(patch.Base, Sha256(old));
        const QString served = Update + patch.DownloadPath();
        const QByteArray patchBytes = ReadFile(served);
        QCOMPARE(patchBytes.size(), patch.Size);
        QCOMPARE(Sha256(patchBytes), patch.Sha256);
        // 64 edits of 32 bytes and 4 KiB inserted: a few tens of KiB at most, against 4 MiB.
        qInfo("patch: %lld bytes for a file of %lld bytes", patch.Size, qint64(fresh.size()));
        QVERIFY2(patch.Size < fresh.size() / 40, qPrintable(QString::number(patch.Size)));
        // The full file stays on the server for launchers that take no patch.
        QCOMPARE(ReadFile(Update + QStringLiteral("34/maps/arena.pak")), fresh);
        QVERIFY(!QFile::exists(Update + QStringLiteral("34/patches/small.cfg.zst")));

        const ToolRun check = RunPublishTool({"check", Server, "--key", PublicKey});
        QVERIFY2(check.Code == 0, qPrintable(check.Out + check.Err));
        QVERIFY2(check.Out.contains(QStringLiteral("1 patches match")), qPrintable(check.Out));

#ifdef Q_OS_WIN
        QSKIP("the zstd command-line tool here is a Linux program, which a Windows test under "
              "Wine cannot start");
#else
        const QString zstd = QStandardPaths::findExecutable(QStringLiteral("zstd"));
        QVERIFY2(!zstd.isEmpty(), "zstd is not installed (scripts/setup.sh installs it)");
        const QString rebuilt = Dir->filePath(QStringLiteral("rebuilt"));
        QProcess tool;
        tool.setProcessChannelMode(QProcess::MergedChannels);
        tool.start(zstd, {"-d", "-q", "-f", QStringLiteral("--patch-from=") + Old("maps/arena.pak"),
                          served, "-o", rebuilt});
        QVERIFY(tool.waitForFinished(120000));
        QVERIFY2(tool.exitCode() == 0, tool.readAll().constData());
        QVERIFY(ReadFile(rebuilt) == fresh);
#endif
    }

    // Each release keeps the patches of the last N releases (3 unless told): older patch
    // elements go with their files, their full files stay, and patches are never chained.
    void keepPatchesPrunesOlderReleases() {
        QByteArray bytes = RandomBytes(ArchiveSize / 4, 11);
        Game(QStringLiteral("g33"), {{"maps/arena.pak", bytes}});
        QStringList games{QStringLiteral("g33")};
        QList<QByteArray> versions{bytes};
        for (int ver = 34; ver <= 37; ++ver) {
            bytes = Edited(bytes, ver);
            versions << bytes;
            games << QStringLiteral("g%1").arg(ver);
            Game(games.last(), {{"maps/arena.pak", bytes}});
        }
        const auto patchedSections = [this] { return UsedPatches(ReadFile(Manifest)).keys(); };
        QCOMPARE(Release(games[0], games[1], {"--keep-patches", "2"}).Code, 0);
        QCOMPARE(Release(games[1], games[2], {"--keep-patches", "2"}).Code, 0);
        QCOMPARE(patchedSections(), (QStringList{"files 34", "files 35"}));
        const ToolRun third = Release(games[2], games[3], {"--keep-patches", "2"});
        QVERIFY2(third.Code == 0, qPrintable(third.Err));
        QVERIFY2(third.Out.contains(QStringLiteral("1 element(s), 1 file(s)")),
                 qPrintable(third.Out));
        QCOMPARE(patchedSections(), (QStringList{"files 35", "files 36"}));
        QVERIFY(!QFileInfo::exists(Update + QStringLiteral("34/patches")));
        QCOMPARE(ReadFile(Update + QStringLiteral("34/maps/arena.pak")), versions[1]);
        // Each patch applies to the bytes of the release before it, never to another patch.
        const QMap<QString, QList<PatchElement>> patches = UsedPatches(ReadFile(Manifest));
        QCOMPARE(patches.value("files 35").first().Base, Sha256(versions[1]));
        QCOMPARE(patches.value("files 36").first().Base, Sha256(versions[2]));
        // No blank line is left where an element went.
        QVERIFY2(!ReadFile(Manifest).contains("\n\n"), ReadFile(Manifest).constData());

        // A patch element written by hand that names a file other than a patch: the element
        // goes, the file stays.
        EditManifest("</files>", "<patch dir='' base='" + QByteArray(64, 'a') +
                                     "' size='1' sha256='" + QByteArray(64, 'b') +
                                     "' url='34/'>vrxinventory.txt</patch></files>");
        QCOMPARE(Release(games[3], games[4], {"--keep-patches", "1"}).Code, 0);
        QVERIFY(!ReadFile(Manifest).contains(">vrxinventory.txt</patch>"));
        QVERIFY(QFileInfo::exists(Update + QStringLiteral("34/vrxinventory.txt")));
        QCOMPARE(patchedSections(), QStringList{"files 37"});
        games << QStringLiteral("g38");
        bytes = Edited(bytes, 38);
        Game(games.last(), {{"maps/arena.pak", bytes}});

        // No patches at all: none made, and every one taken out.
        QCOMPARE(Release(games[4], games[5], {"--keep-patches", "0"}).Code, 0);
        QCOMPARE(patchedSections(), QStringList());
        QVERIFY(FilesBelow(Update).filter(QStringLiteral(".zst")).isEmpty());
        const ToolRun check = RunPublishTool({"check", Server, "--key", PublicKey});
        QVERIFY2(check.Code == 0, qPrintable(check.Out + check.Err));
    }

    // A launcher that knows nothing of patches reads a manifest with them exactly as one
    // without: every action, with every attribute, as before.
    void patchesLeaveTheActionsAsTheyWere() {
        const QByteArray old = RandomBytes(ArchiveSize / 4, 21);
        Game(QStringLiteral("old"), {{"maps/arena.pak", old}, {"maps/b.pak", old}});
        Game(QStringLiteral("new"), {{"maps/arena.pak", Edited(old, 22)},
                                     {"maps/b.pak", Edited(old, 23)},
                                     {"c.txt", "new"}});
        QCOMPARE(Release(QStringLiteral("old"), QStringLiteral("new")).Code, 0);
        const QByteArray withPatches = ReadFile(Manifest);
        QCOMPARE(UsedPatches(withPatches).value("files 34").size(), 2);
        QVERIFY(QDir(Server).removeRecursively());
        QCOMPARE(
            Release(QStringLiteral("old"), QStringLiteral("new"), {"--keep-patches", "0"}).Code, 0);
        const QByteArray without = ReadFile(Manifest);
        QVERIFY(!without.contains("<patch"));
        QCOMPARE(ActionsRead(withPatches), ActionsRead(without));
        QCOMPARE(ActionsRead(withPatches).size(), 3);
    }

    // The inventory lists every file of the new game but the launcher's and the player's own
    // files and what --inventory-exclude leaves out, each at a copy of exactly its bytes; a
    // later release copies only what the server holds no copy of.
    void inventoryListsTheGame() {
        const QMap<QString, QByteArray> common = {
            {"Launcher.exe", "launcher"},
            {"update.bat", "left over"},
            {"basevrx/vrxsetup.ini", "[LAUNCHER]\r\n"},
            {"basevrx/vrxconfig.cfg", "name player"},
            {"basevrx/autoexec.cfg", "exec vrxconfig.cfg"},
            {"basevrx/pak0.pak", "base data"},
            {"Mods/Zelkora/Mod.nfo", "[MOD_INFO]\r\n"},
            {"Mods/Zelkora/VRXCONFIG.CFG", "mod config"},
            {"logs/today.log", "log"},
            {"maps/old.log", "another log"},
            {"docs/manual/a.txt", "manual"},
            {"docs/readme.txt", "readme"},
        };
        QMap<QString, QByteArray> first = common;
        first.insert("maps/arena.map", "arena 1");
        QMap<QString, QByteArray> second = common;
        second.insert("maps/arena.map", "arena 2");
        second.insert("maps/Карта.map", "new map");
        Game(QStringLiteral("old"), common);
        Game(QStringLiteral("one"), first);
        Game(QStringLiteral("two"), second);
        const QStringList excludes{"--inventory-exclude", "*.log", "--inventory-exclude",
                                   "docs/manual/**"};
        const ToolRun run = Release(QStringLiteral("old"), QStringLiteral("one"), excludes);
        QVERIFY2(run.Code == 0, qPrintable(run.Err));
        QVERIFY2(run.Out.contains(QStringLiteral("inventory 34/vrxinventory.txt: 4 files (3 "
                                                 "copied for it, 3 left out by")),
                 qPrintable(run.Out));
        const QStringList listed{"Mods/Zelkora/Mod.nfo", "basevrx/pak0.pak", "docs/readme.txt",
                                 "maps/arena.map"};
        QCOMPARE(ListedPaths(34, QStringLiteral("one")), listed);

        const ToolRun later = Release(QStringLiteral("one"), QStringLiteral("two"), excludes);
        QVERIFY2(later.Code == 0, qPrintable(later.Err));
        // Only the new and the changed map are new bytes, and the section copies both.
        QVERIFY2(later.Out.contains(QStringLiteral("5 files (0 copied for it")),
                 qPrintable(later.Out));
        QCOMPARE(ListedPaths(35, QStringLiteral("two")),
                 (QStringList{"Mods/Zelkora/Mod.nfo", "basevrx/pak0.pak", "docs/readme.txt",
                              "maps/arena.map", "maps/Карта.map"}));
        const Inventory inventory = *ParseInventory(ReadFile(Update + "35/vrxinventory.txt"));
        QCOMPARE(inventory.Files.at(1).Url, QByteArray("34/basevrx/pak0.pak"));
        QCOMPARE(inventory.Files.at(3).Url, QByteArray("35/maps/arena.map"));

        const ToolRun check = RunPublishTool({"check", Server, "--key", PublicKey});
        QVERIFY2(check.Code == 0, qPrintable(check.Out + check.Err));
        QVERIFY2(check.Out.contains(QStringLiteral("2 inventories list 9 files that match")),
                 qPrintable(check.Out));
    }

    // A game file in a place the release keeps for its inventory, a patch or the new
    // launcher's signature is refused, with nothing written, whether the section or the
    // inventory would copy it there.
    void servedPlacesAreRefusedToGameFiles_data() {
        QTest::addColumn<QStringList>("oldGame");
        QTest::addColumn<QStringList>("newGame");
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QString>("refusal"); // empty: released
        const QStringList base{"maps/a.pak=" + QString(4096, u'a')};
        const QStringList changed{"maps/a.pak=" + QString(4096, u'a') + u'b'};
        QTest::newRow("the inventory's place, unchanged")
            << base + QStringList{"VRXinventory.txt=mine"}
            << changed + QStringList{"VRXinventory.txt=mine"} << QStringList()
            << "VRXinventory.txt would take the place of the release's inventory on the server; "
               "leave it out with --inventory-exclude";
        QTest::newRow("the inventory's place, left out")
            << base + QStringList{"VRXinventory.txt=mine"}
            << changed + QStringList{"VRXinventory.txt=mine"}
            << QStringList{"--inventory-exclude", "VRXinventory.txt"} << QString();
        QTest::newRow("a patch's place, new in the section")
            << base << changed + QStringList{"patches/maps/a.pak.zst=mine"}
            << QStringList{"--inventory-exclude", "patches/**"}
            << "patches/maps/a.pak.zst would take the place of the patch of maps/a.pak on the "
               "server; rename it";
        QTest::newRow("a patch's place, no patches made")
            << base << changed + QStringList{"patches/maps/a.pak.zst=mine"}
            << QStringList{"--keep-patches", "0"} << QString();
        QTest::newRow("the launcher's signature, unchanged beside a new launcher")
            << base + QStringList{"Launcher.exe=1", "Launcher.exe.sig=mine"}
            << base + QStringList{"Launcher.exe=2", "Launcher.exe.sig=mine"} << QStringList()
            << "Launcher.exe.sig would take the place of the new launcher's signature";
    }

    void servedPlacesAreRefusedToGameFiles() {
        QFETCH(QStringList, oldGame);
        QFETCH(QStringList, newGame);
        QFETCH(QStringList, options);
        QFETCH(QString, refusal);
        const auto lay = [this](const QString &name, const QStringList &entries) {
            QMap<QString, QByteArray> files;
            for (const QString &entry : entries) {
                files.insert(entry.section(u'=', 0, 0), entry.section(u'=', 1).toUtf8());
            }
            Game(name, files);
        };
        lay(QStringLiteral("old"), oldGame);
        lay(QStringLiteral("new"), newGame);
        const ToolRun run = Release(QStringLiteral("old"), QStringLiteral("new"), options);
        if (refusal.isEmpty()) {
            QVERIFY2(run.Code == 0, qPrintable(run.Err));
            return;
        }
        QCOMPARE(run.Code, 1);
        QVERIFY2(run.Err.contains(refusal), qPrintable(run.Err));
        QVERIFY(!QFileInfo::exists(Server));
    }

    void checkFindsDamagedPatchesAndInventories_data() {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<QString>("problem");
        QTest::newRow("patch byte changed")
            << "flip patch"
            << "problem: files 34: patch maps\\arena.pak.zst: the server's copy does not match "
               "its sha256";
        QTest::newRow("patch missing")
            << "remove patch"
            << "problem: files 34: patch maps\\arena.pak.zst: "
               "files/update/34/patches/maps/arena.pak.zst is missing on the server";
        QTest::newRow("patch size edited") << "patch size"
                                           << "problem: files 34: patch maps\\arena.pak.zst: is ";
        QTest::newRow("patch of no file") << "patch name"
                                          << "problem: files 34: patch maps\\other.pak.zst: "
                                             "follows no file element it belongs to";
        QTest::newRow("patch after another action")
            << "action between"
            << "problem: files 34: patch maps\\arena.pak.zst: "
               "follows no file element it belongs to";
        QTest::newRow("inventory byte changed")
            << "flip inventory"
            << "problem: inventory 34: the server's copy does not match its sha256";
        QTest::newRow("inventory refused")
            << "bad inventory"
            << "problem: inventory 34: launchers refuse it: line 2: ";
        QTest::newRow("listed copy missing")
            << "remove copy"
            << "problem: inventory 34: same.txt: files/update/34/same.txt is missing on the "
               "server";
        QTest::newRow("listed copy changed")
            << "flip copy"
            << "problem: inventory 34: same.txt: the server's copy does not match its sha256";
    }

    void checkFindsDamagedPatchesAndInventories() {
        QFETCH(QString, damage);
        QFETCH(QString, problem);
        const QByteArray old = RandomBytes(ArchiveSize / 4, 31);
        Game(QStringLiteral("old"), {{"maps/arena.pak", old}, {"same.txt", "same"}});
        Game(QStringLiteral("new"), {{"maps/arena.pak", Edited(old, 32)}, {"same.txt", "same"}});
        QCOMPARE(Release(QStringLiteral("old"), QStringLiteral("new")).Code, 0);
        const QString patch = Update + QStringLiteral("34/patches/maps/arena.pak.zst");
        const QString inventory = Update + QStringLiteral("34/vrxinventory.txt");
        const QString copy = Update + QStringLiteral("34/same.txt");
        const auto flip = [](const QString &path) {
            QByteArray bytes = ReadFile(path);
            bytes[bytes.size() / 2] = char(bytes[bytes.size() / 2] ^ 1);
            WriteFile(path, bytes);
        };
        if (damage == QLatin1String("flip patch")) {
            flip(patch);
        } else if (damage == QLatin1String("remove patch")) {
            QVERIFY(QFile::remove(patch));
        } else if (damage == QLatin1String("patch size")) {
            const QByteArray size = "size='" + QByteArray::number(QFileInfo(patch).size()) + "'";
            EditManifest(size, "size='1" + size.mid(6));
        } else if (damage == QLatin1String("patch name")) {
            EditManifest(">arena.pak.zst<", ">other.pak.zst<");
        } else if (damage == QLatin1String("action between")) {
            EditManifest("<patch", "<crdir dir=''>x</crdir><patch");
        } else if (damage == QLatin1String("flip inventory")) {
            flip(inventory);
        } else if (damage == QLatin1String("bad inventory")) {
            // Damaged, and the manifest signed for the damage: the launcher's rule refuses it.
            const QByteArray before = ReadFile(inventory);
            const QByteArray after = QByteArray(before).replace("\t34/", "\t../");
            WriteFile(inventory, after);
            EditManifest(Sha256(before).toHex(), Sha256(after).toHex());
        } else if (damage == QLatin1String("remove copy")) {
            QVERIFY(QFile::remove(copy));
        } else if (damage == QLatin1String("flip copy")) {
            flip(copy);
        }
        const ToolRun check = RunPublishTool({"check", Server, "--key", PublicKey});
        QCOMPARE(check.Code, 1);
        const QStringList lines = check.ProblemLines();
        QVERIFY2(lines.size() == 1 && lines.first().startsWith(problem), qPrintable(check.Out));
    }

    void usageErrors_data() {
        QTest::addColumn<QStringList>("options");
        QTest::newRow("--keep-patches below 0") << QStringList{"--keep-patches", "-1"};
        QTest::newRow("--keep-patches not a number") << QStringList{"--keep-patches", "all"};
        QTest::newRow("--keep-patches twice")
            << QStringList{"--keep-patches", "1", "--keep-patches", "2"};
        QTest::newRow("--inventory-exclude empty") << QStringList{"--inventory-exclude", ""};
        QTest::newRow("--inventory-exclude absolute")
            << QStringList{"--inventory-exclude", "/maps/*"};
        QTest::newRow("--inventory-exclude without a pattern")
            << QStringList{"--inventory-exclude"};
    }

    void usageErrors() {
        QFETCH(QStringList, options);
        Game(QStringLiteral("old"), {{"a.txt", "a"}});
        Game(QStringLiteral("new"), {{"a.txt", "b"}});
        const ToolRun run = Release(QStringLiteral("old"), QStringLiteral("new"), options);
        QCOMPARE(run.Code, 2);
        QVERIFY2(run.Err.contains(QStringLiteral("usage: vrx-publish")), qPrintable(run.Err));
        QVERIFY(!QFileInfo::exists(Server));
    }

    void helpNamesTheOptions() {
        const ToolRun run = RunPublishTool({"release", "--help"});
        QCOMPARE(run.Code, 0);
        for (const char *mention : {"--keep-patches N", "--inventory-exclude PATTERN", "patches/",
                                    "vrxinventory.txt", "2 GiB"}) {
            QVERIFY2(run.Out.contains(QLatin1String(mention)), mention);
        }
        const ToolRun check = RunPublishTool({"check", "--help"});
        QVERIFY2(check.Out.contains(QStringLiteral("inventor")), qPrintable(check.Out));
    }

private:
    QString Old(const QString &path) const {
        return Dir->filePath(QStringLiteral("old/") + path);
    }

    void Game(const QString &name, const QMap<QString, QByteArray> &files) {
        const QString root = Dir->filePath(name);
        QDir().mkpath(root);
        for (auto it = files.begin(); it != files.end(); ++it) {
            WriteFile(root + u'/' + it.key(), it.value());
        }
    }

    ToolRun Release(const QString &from, const QString &to, const QStringList &options = {}) {
        return RunPublishTool(QStringList{"release", Dir->filePath(from), Dir->filePath(to),
                                          "--into", Server, "--key", Key} +
                              options);
    }

    // The paths the release's inventory lists, each checked against the game and its copy.
    QStringList ListedPaths(int ver, const QString &game) {
        const QByteArray text = ReadFile(Update + QStringLiteral("%1/vrxinventory.txt").arg(ver));
        const vrx::Manifest parsed = vrx::Manifest::Parse(ReadFile(Manifest), true);
        const std::optional<Result<InventoryElement>> named = InventoryFor(parsed, ver);
        if (!named || !*named || (*named)->Size != text.size() ||
            (*named)->Sha256 != Sha256(text) || (*named)->Url != QStringLiteral("%1/").arg(ver)) {
            return {QStringLiteral("the manifest does not name the inventory")};
        }
        const Result<Inventory> inventory = ParseInventory(text);
        if (!inventory) {
            return {inventory.Error()};
        }
        QStringList paths;
        for (const InventoryFile &file : inventory->Files) {
            const QString path = QString::fromUtf8(file.Path);
            const QByteArray bytes = ReadFile(Dir->filePath(game + u'/' + path));
            const QByteArray served = ReadFile(Update + QString::fromUtf8(file.Url));
            paths << (bytes == served && file.Size == bytes.size() && file.Sha256 == Sha256(bytes)
                          ? path
                          : path + QStringLiteral(" (not as in the game)"));
        }
        return paths;
    }

    // Changes the manifest by hand and signs its bytes as they are.
    void EditManifest(const QByteArray &from, const QByteArray &to) {
        QByteArray bytes = ReadFile(Manifest);
        const qsizetype at = bytes.indexOf(from);
        QVERIFY2(at >= 0, from.constData());
        WriteFile(Manifest, bytes.replace(at, from.size(), to));
        WriteFile(Manifest + ".sig",
                  vrx::test::SignBytes(ReadFile(Manifest), ReadFile(Key).trimmed()) + '\n');
    }

    std::optional<QTemporaryDir> Dir;
    QString Server;
    QString Update;
    QString Manifest;
    QString Key;
    QString PublicKey;
};

QTEST_GUILESS_MAIN(TestPublishPatches)
#include "test_publish_patches.moc"
