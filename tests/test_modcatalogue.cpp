#include "core/LauncherError.h"
#include "core/LauncherState.h"
#include "game/ModCatalogue.h"
#include "game/ShortField.h"
#include "platform/Folder.h"
#include "settings/LauncherSettings.h"
#include "support/FakeView.h"
#include "support/Installation.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <memory>

#ifndef Q_OS_WIN
#include <cstdio>
#endif

using namespace vrx;
using vrx::test::FakeView;
using vrx::test::Installation;
using vrx::test::ReadFile;
using vrx::test::WriteFile;

namespace {

// A game folder with basevrx and, on request, mods below Mods.
// The catalogue over an installation folder of its own.
struct Install {
    Installation Folder;
    LauncherState State;
    FakeView View;
    std::unique_ptr<LauncherSettings> Settings;

    Install() {
        State.AppDir = Folder.AppDir();
        QDir().mkpath(State.AppDir + "basevrx");
        Settings = std::make_unique<LauncherSettings>(State.AppDir);
    }

    QString SettingsPath() const { return Folder.Path("basevrx/vrxsetup.ini"); }

    void Remember(const QString &folder) {
        WriteFile(SettingsPath(), "[LAUNCHER]\r\nMod=" + folder.toUtf8() + "\r\n");
    }

    void AddMod(const QString &folder, const QByteArray &nfo) { Folder.AddMod(folder, nfo); }

    void AddNamedMod(const QString &folder, const QString &name) {
        AddMod(folder, "[MOD_INFO]\r\nname=" + name.toUtf8() + "\r\n");
    }

    // As the start-up sequence shows the scan: the items, then the remembered one checked.
    void FindMods() {
        ModCatalogue catalogue(State, View, *Settings, [this] { View.ProcessPendingEvents(); });
        const ModMenu menu = catalogue.FindMods();
        for (const QString &caption : menu.Captions) {
            View.AddModItem(caption);
        }
        if (menu.Checked) {
            View.CheckModItem(*menu.Checked);
        }
    }

    void ModClick(int index) {
        ModCatalogue catalogue(State, View, *Settings);
        View.CheckModItem(index);
        catalogue.Choose(index);
    }
};

void CompareEntries(const TModInfo &actual, const TModInfo &expected) {
    QCOMPARE(actual.Folder, expected.Folder);
    QCOMPARE(actual.Name, expected.Name);
    QCOMPARE(actual.ModDll, expected.ModDll);
    QCOMPARE(actual.ModExe, expected.ModExe);
    QCOMPARE(actual.Version, expected.Version);
    QCOMPARE(actual.Update, expected.Update);
    QCOMPARE(actual.Path, expected.Path);
}

bool IsEmpty(const TModInfo &mod) {
    return mod.Folder.isEmpty() && mod.Name.isEmpty() && mod.ModDll.isEmpty() &&
           mod.ModExe.isEmpty() && mod.Version.isEmpty() && mod.Update == 0 && mod.Path.isEmpty();
}

} // namespace

class TestModCatalogue : public QObject {
    Q_OBJECT

private slots:
    void NoModsFolder();
    void NotListed_data();
    void NotListed();
    void FullEntry();
    void ByteOrderMarkIsSkipped();
    void UpdateNumber_data();
    void UpdateNumber();
    void LongFolderName();
    void ModDllCutAsAWhole();
    void FieldsCountCharacters();
    void Remembered_data();
    void Remembered();
    void SameFirst30LaterWins();
    void EveryFolderListed();
    void ClickCurrentIsNoOp();
    void ClickOtherWritesAndLogs();
    void ClickBaseGameWithNothingRemembered();
    void ClickWithReadOnlySettings();
#ifndef Q_OS_WIN
    void FolderNamedInOtherBytes();
#endif
};

void TestModCatalogue::NoModsFolder() {
    Install install;
    install.Remember("Zelkora");
    install.FindMods();

    QCOMPARE(install.State.ModInfos.size(), 1);
    TModInfo base;
    base.Folder = "VRX";
    base.Name = "VRX";
    CompareEntries(install.State.ModInfos[0], base);
    QVERIFY(IsEmpty(install.State.CurrentMod));
    QCOMPARE(install.View.ModItems, QStringList{"VRX"});
    QCOMPARE(install.View.CheckedModItem, -1);
    QCOMPARE(install.View.PumpCount, 0);
}

void TestModCatalogue::NotListed_data() {
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QByteArray>("nfo"); // empty: no Mod.nfo at all
    QTest::addColumn<bool>("plainFile");
    QTest::addColumn<int>("pumps");

    QTest::newRow("no Mod.nfo") << "Maps" << QByteArray() << false << 1;
    QTest::newRow("no name") << "Broken" << QByteArray("[MOD_INFO]\nmodexe=x.exe\nupdate=4\n")
                             << false << 1;
    QTest::newRow("empty name") << "Broken" << QByteArray("[MOD_INFO]\nname=\nversion=1\n") << false
                                << 1;
    QTest::newRow("blank name") << "Broken" << QByteArray("[MOD_INFO]\nname=   \n") << false << 1;
    QTest::newRow("name elsewhere")
        << "Broken" << QByteArray("[OTHER]\nname=Zelkora\n") << false << 1;
    QTest::newRow("hidden folder")
        << ".Zelkora" << QByteArray("[MOD_INFO]\nname=Zelkora\n") << false << 0;
    QTest::newRow("plain file") << "Zelkora" << QByteArray() << true << 1;
}

void TestModCatalogue::NotListed() {
    QFETCH(QString, entry);
    QFETCH(QByteArray, nfo);
    QFETCH(bool, plainFile);
    QFETCH(int, pumps);

    Install install;
    install.Remember(entry);
    if (plainFile) {
        WriteFile(install.State.AppDir + "Mods/" + entry, "[MOD_INFO]\nname=Zelkora\n");
    } else if (nfo.isEmpty()) {
        QVERIFY(QDir().mkpath(install.State.AppDir + "Mods/" + entry));
    } else {
        install.AddMod(entry, nfo);
    }
    install.FindMods();

    QCOMPARE(install.State.ModInfos.size(), 1);
    QCOMPARE(install.View.ModItems, QStringList{"VRX"});
    QVERIFY(IsEmpty(install.State.CurrentMod));
    QCOMPARE(install.View.PumpCount, pumps);
}

void TestModCatalogue::FullEntry() {
    Install install;
    install.AddMod("Zelkora", "; description\r\n"
                              "[mod_info]\r\n"
                              "Name = \"Zelkora Wars\"\r\n"
                              "moddll='zelkora.dll'\r\n"
                              "modexe=Zelkora.exe\r\n"
                              "version=1.4b\r\n"
                              "update=12\r\n");
    install.FindMods();

    QCOMPARE(install.State.ModInfos.size(), 2);
    TModInfo expected;
    expected.Folder = "Zelkora";
    expected.Name = "Zelkora Wars";
    expected.ModDll = QDir::toNativeSeparators("Mods/Zelkora/zelkora.dll");
    expected.ModExe = "Zelkora.exe";
    expected.Version = "1.4b";
    expected.Update = 12;
    expected.Path = install.Folder.Path("Mods/Zelkora/");
    CompareEntries(install.State.ModInfos[1], expected);
    QCOMPARE(install.State.ModInfos[0].Update, 0);
    QCOMPARE(install.View.ModItems, (QStringList{"VRX", "Zelkora Wars"}));
    QCOMPARE(install.View.PumpCount, 1);
    // Nothing remembered: the base game stays selected.
    QVERIFY(IsEmpty(install.State.CurrentMod));
    QCOMPARE(install.View.CheckedModItem, -1);
}

// Saved by a Windows editor: the mark before the first header must not hide the section.
void TestModCatalogue::ByteOrderMarkIsSkipped() {
    Install install;
    install.AddMod("Zelkora", "\xEF\xBB\xBF[MOD_INFO]\r\nname=Zelkora\r\nupdate=3\r\n");
    install.FindMods();

    QCOMPARE(install.State.ModInfos.size(), 2);
    QCOMPARE(install.State.ModInfos[1].Name, QString("Zelkora"));
    QCOMPARE(install.State.ModInfos[1].Update, 3);
}

void TestModCatalogue::UpdateNumber_data() {
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<int>("update");

    QTest::newRow("missing") << QByteArray() << 1;
    QTest::newRow("empty") << QByteArray("update=\n") << 1;
    QTest::newRow("word") << QByteArray("update=abc\n") << 1;
    QTest::newRow("trailing text") << QByteArray("update=5x\n") << 1;
    QTest::newRow("decimal") << QByteArray("update=40\n") << 40;
    QTest::newRow("blanks") << QByteArray("update= 7 \n") << 7;
    QTest::newRow("negative") << QByteArray("update=-3\n") << -3;
    QTest::newRow("hex") << QByteArray("update=0x10\n") << 16;
    QTest::newRow("too large") << QByteArray("update=2147483648\n") << 1;
}

void TestModCatalogue::UpdateNumber() {
    QFETCH(QByteArray, line);
    QFETCH(int, update);

    Install install;
    install.AddMod("Zelkora", "[MOD_INFO]\nname=Zelkora\n" + line);
    install.FindMods();

    QCOMPARE(install.State.ModInfos.size(), 2);
    QCOMPARE(install.State.ModInfos[1].Update, update);
}

void TestModCatalogue::LongFolderName() {
    const QString folder = "abcdefghijklmnopqrstuvwxyz0123456789"; // 36 characters
    Install install;
    install.Remember(folder); // the first 30 characters are what counts
    install.AddMod(folder, "[MOD_INFO]\nname=Long\nmoddll=x.dll\n");
    install.FindMods();

    QCOMPARE(install.State.ModInfos.size(), 2);
    const TModInfo &mod = install.State.ModInfos[1];
    QCOMPARE(mod.Folder, folder.left(30));
    QCOMPARE(mod.Path, install.Folder.Path("Mods/" + folder + "/"));
    QCOMPARE(mod.ModDll, QDir::toNativeSeparators("Mods/" + folder).left(30));
    QCOMPARE(install.State.CurrentMod.Folder, folder.left(30));
    QCOMPARE(install.View.CheckedModItem, 1);
}

void TestModCatalogue::ModDllCutAsAWhole() {
    Install install;
    install.AddMod("Zelkora", "[MOD_INFO]\nname=Zelkora\nmoddll=abcdefghijklmnopqrstuvwxyz.dll\n");
    install.FindMods();

    // "Mods/Zelkora/" takes 13 characters, leaving 17 for the file name.
    QCOMPARE(install.State.ModInfos[1].ModDll,
             QDir::toNativeSeparators("Mods/Zelkora/abcdefghijklmnopq"));
}

void TestModCatalogue::FieldsCountCharacters() {
    const QString accented = QString(29, QChar(0xE9)) + "xyz"; // é, two bytes each in UTF-8
    const QString smile = QString::fromUcs4(U"\U0001F600");    // a surrogate pair in UTF-16
    const QString astral = QString(29, u'a') + smile + "b";

    Install install;
    install.AddMod("Zelkora",
                   "[MOD_INFO]\nname=" + accented.toUtf8() + "\nversion=" + astral.toUtf8() + "\n");
    install.FindMods();

    QCOMPARE(install.State.ModInfos[1].Name, QString(29, QChar(0xE9)) + "x");
    QCOMPARE(install.State.ModInfos[1].Version, QString(29, u'a') + smile);
    QCOMPARE(ShortField(QString(30, u'a') + smile), QString(30, u'a'));
    QCOMPARE(ShortField(QString(28, u'a') + smile + smile), QString(28, u'a') + smile + smile);
}

void TestModCatalogue::Remembered_data() {
    QTest::addColumn<QByteArray>("settings"); // empty: no settings file
    QTest::addColumn<QString>("current");     // expected CurrentMod.Folder; empty: none

    QTest::newRow("exact") << QByteArray("[LAUNCHER]\nMod=Zelkora\n") << "Zelkora";
    QTest::newRow("section and key in other case")
        << QByteArray("[launcher]\nmod=Zelkora\n") << "Zelkora";
    QTest::newRow("letter case differs") << QByteArray("[LAUNCHER]\nMod=zelkora\n") << "";
    QTest::newRow("base game") << QByteArray("[LAUNCHER]\nMod=VRX\n") << "";
    QTest::newRow("empty") << QByteArray("[LAUNCHER]\nMod=\n") << "";
    QTest::newRow("missing key") << QByteArray("[LAUNCHER]\nAutoStart=0\n") << "";
    QTest::newRow("no settings file") << QByteArray() << "";
    QTest::newRow("not installed") << QByteArray("[LAUNCHER]\nMod=Gone\n") << "";
}

void TestModCatalogue::Remembered() {
    QFETCH(QByteArray, settings);
    QFETCH(QString, current);

    Install install;
    if (!settings.isEmpty()) {
        WriteFile(install.SettingsPath(), settings);
    }
    install.AddNamedMod("Alpha", "Alpha");
    install.AddNamedMod("Zelkora", "Zelkora");
    install.FindMods();

    QCOMPARE(install.State.ModInfos.size(), 3);
    QCOMPARE(install.View.ModItems.size(), 3);
    if (current.isEmpty()) {
        QVERIFY(IsEmpty(install.State.CurrentMod));
        QCOMPARE(install.View.CheckedModItem, -1);
        return;
    }
    // Listing order is the file system's: find where the remembered mod landed.
    const int index = install.State.ModInfos[1].Folder == current ? 1 : 2;
    QCOMPARE(install.View.CheckedModItem, index);
    CompareEntries(install.State.CurrentMod, install.State.ModInfos[index]);
}

void TestModCatalogue::SameFirst30LaterWins() {
    const QString common = "abcdefghijklmnopqrstuvwxyz0123"; // 30 characters
    Install install;
    install.Remember(common);
    install.AddNamedMod(common + "-one", "One");
    install.AddNamedMod(common + "-two", "Two");
    install.FindMods();

    QCOMPARE(install.State.ModInfos.size(), 3);
    QCOMPARE(install.State.ModInfos[1].Folder, common);
    QCOMPARE(install.State.ModInfos[2].Folder, common);
    QCOMPARE(install.View.ModItems.size(), 3);
    QCOMPARE(install.View.CheckedModItem, 2);
    CompareEntries(install.State.CurrentMod, install.State.ModInfos[2]);
}

void TestModCatalogue::EveryFolderListed() {
    Install install;
    const int count = 300; // more than an 8-bit index could hold
    for (int i = 0; i < count; ++i) {
        install.AddNamedMod(QString("mod%1").arg(i), QString("Mod %1").arg(i));
    }
    install.Remember("mod299");
    install.FindMods();

    QCOMPARE(install.State.ModInfos.size(), count + 1);
    QCOMPARE(install.View.ModItems.size(), count + 1);
    QCOMPARE(install.State.CurrentMod.Folder, QString("mod299"));
    QCOMPARE(install.State.ModInfos[install.View.CheckedModItem].Folder, QString("mod299"));
}

void TestModCatalogue::ClickCurrentIsNoOp() {
    Install install;
    install.Remember("Zelkora");
    install.AddNamedMod("Zelkora", "Zelkora");
    install.FindMods();
    const QByteArray before = ReadFile(install.SettingsPath());
    install.View.CheckedModItem = -1;

    install.ModClick(1);

    QCOMPARE(install.View.CheckedModItem, 1);
    QVERIFY(install.View.Log.isEmpty());
    QCOMPARE(ReadFile(install.SettingsPath()), before);
    QCOMPARE(install.State.CurrentMod.Folder, QString("Zelkora"));
}

void TestModCatalogue::ClickOtherWritesAndLogs() {
    Install install;
    install.Remember("Zelkora");
    install.AddMod("Zelkora", "[MOD_INFO]\nname=Zelkora Wars\nmodexe=Z.exe\n");
    install.FindMods();

    install.ModClick(0);
    QCOMPARE(install.View.CheckedModItem, 0);
    CompareEntries(install.State.CurrentMod, install.State.ModInfos[0]);
    QCOMPARE(install.Settings->ReadMod(), QString("VRX"));
    QCOMPARE(install.View.Log, QStringList{"Game Mod changed to VRX"});

    install.ModClick(1);
    QCOMPARE(install.View.CheckedModItem, 1);
    CompareEntries(install.State.CurrentMod, install.State.ModInfos[1]);
    QCOMPARE(install.Settings->ReadMod(), QString("Zelkora"));
    QCOMPARE(install.View.Log,
             (QStringList{"Game Mod changed to VRX", "Game Mod changed to Zelkora Wars"}));
}

void TestModCatalogue::ClickBaseGameWithNothingRemembered() {
    Install install;
    install.AddNamedMod("Zelkora", "Zelkora");
    install.FindMods();
    QVERIFY(!QFile::exists(install.SettingsPath()));

    install.ModClick(0);

    QCOMPARE(install.State.CurrentMod.Folder, QString("VRX"));
    QCOMPARE(install.Settings->ReadMod(), QString("VRX"));
    QCOMPARE(install.View.Log, QStringList{"Game Mod changed to VRX"});
}

void TestModCatalogue::ClickWithReadOnlySettings() {
    Install install;
    install.Remember("Zelkora");
    install.AddNamedMod("Zelkora", "Zelkora");
    install.FindMods();
    const QByteArray before = ReadFile(install.SettingsPath());
    QFile::setPermissions(install.SettingsPath(), QFile::ReadOwner | QFile::ReadGroup);

    try {
        install.ModClick(0);
        QFAIL("the failed write must reach the caller");
    } catch (const LauncherError &error) {
        QCOMPARE(error.Message, "Unable to write to " + install.SettingsPath());
    }
    QVERIFY(install.View.Log.isEmpty());
    QCOMPARE(install.State.CurrentMod.Folder, QString("VRX")); // the choice is already made
    QCOMPARE(ReadFile(install.SettingsPath()), before);
}

#ifndef Q_OS_WIN
// A mod folder whose name is not UTF-8 (a Latin-1 "caf\xe9"): listed by its bytes, matched to
// the same bytes in the settings, and written back as them when chosen again.
void TestModCatalogue::FolderNamedInOtherBytes() {
    Install install;
    install.AddNamedMod("cafe", QString::fromUtf8("Caf\xc3\xa9"));
    const QByteArray mods = QFile::encodeName(install.State.AppDir + "Mods/");
    QVERIFY(::rename(mods + "cafe", mods + "caf\xe9") == 0);
    // Back to a name that Qt's removal of the temporary folder can spell.
    auto back = qScopeGuard([&] { ::rename(mods + "caf\xe9", mods + "cafe"); });
    WriteFile(install.SettingsPath(), "[LAUNCHER]\r\nMod=caf\xe9\r\n");
    install.FindMods();

    const QString folder = DecodedName("caf\xe9");
    QCOMPARE(install.State.ModInfos.size(), 2);
    QCOMPARE(NativeName(install.State.ModInfos[1].Folder), QByteArray("caf\xe9"));
    QCOMPARE(NativeName(install.State.ModInfos[1].Path), mods + "caf\xe9/");
    QCOMPARE(install.State.CurrentMod.Folder, folder);
    QCOMPARE(install.View.CheckedModItem, 1);
    QCOMPARE(install.View.ModItems, (QStringList{"VRX", QString::fromUtf8("Caf\xc3\xa9")}));

    install.ModClick(0);
    install.ModClick(1);
    QCOMPARE(ReadFile(install.SettingsPath()), QByteArray("[LAUNCHER]\r\nMod=caf\xe9\r\n"));
}
#endif

QTEST_GUILESS_MAIN(TestModCatalogue)
#include "test_modcatalogue.moc"
