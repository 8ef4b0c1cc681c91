#include "game/ModCatalogue.h"

#include "core/LauncherState.h"
#include "core/Report.h"
#include "game/ShortField.h"
#include "platform/Folder.h"
#include "platform/PathDelim.h"
#include "platform/PathEntry.h"
#include "platform/RegularFile.h"
#include "settings/IniFile.h"
#include "settings/LauncherSettings.h"

namespace vrx {

namespace {

const QString ModInfoSection = QStringLiteral("MOD_INFO");

TModInfo BaseGame() {
    TModInfo base;
    base.Folder = QStringLiteral("VRX");
    base.Name = QStringLiteral("VRX");
    base.Update = 0;
    return base;
}

// Hidden entries (a leading dot, or marked hidden or system) and entries that are neither a
// file nor a folder, links followed (devices, sockets, pipes, broken links), are left out;
// "." and ".." are hidden by that rule. No sorting: mods appear in the order the file system
// yields them. Each name by the rule for names, so a folder in other bytes is found again.
QStringList ListEntries(const QString &folder) {
    const Folder listed = Folder::Open(folder);
    QStringList names;
    for (const QByteArray &name : listed.EntryNames()) {
        if (name.startsWith('.')) {
            continue;
        }
        const EntryInfo entry = listed.Lookup(name, true);
        if ((entry.IsFile() || entry.IsDirectory()) && !entry.Hidden) {
            names << DecodedName(name);
        }
    }
    return names;
}

} // namespace

ModCatalogue::ModCatalogue(LauncherState &state, Report &reports, LauncherSettings &settings,
                           std::function<void()> betweenEntries)
    : State(state), Reports(reports), Settings(settings),
      BetweenEntries(std::move(betweenEntries)) {}

ModMenu ModCatalogue::FindMods() {
    return ScanDir(State.AppDir + QStringLiteral("Mods"));
}

ModMenu ModCatalogue::ScanDir(const QString &folder) {
    const QString modsFolder = IncludeTrailingDelim(folder);

    State.CurrentMod.Folder = ShortField(Settings.ReadMod());
    State.ModInfos = {BaseGame()};

    ModMenu menu;
    if (LookupPath(modsFolder).IsDirectory()) {
        for (const QString &entry : ListEntries(modsFolder)) {
            if (BetweenEntries) {
                BetweenEntries();
            }

            const QString entryPath = modsFolder + entry + PathDelim;
            const QString nfoPath = entryPath + QStringLiteral("Mod.nfo");
            if (IsSpecialFile(nfoPath)) {
                Reports.LogLine(QStringLiteral("Error: Not a regular file, left alone: ") +
                                nfoPath);
                continue;
            }
            if (!LookupPath(nfoPath).IsFile()) {
                continue;
            }
            const IniFile nfo(nfoPath);
            const QString name = nfo.ReadString(ModInfoSection, QStringLiteral("name"), {});
            if (name.isEmpty()) {
                continue;
            }

            TModInfo mod;
            mod.Folder = ShortField(entry);
            mod.Path = entryPath;
            mod.Name = ShortField(name);
            mod.ModDll = ShortField(QStringLiteral("Mods") + PathDelim + entry + PathDelim +
                                    nfo.ReadString(ModInfoSection, QStringLiteral("moddll"), {}));
            mod.ModExe = ShortField(nfo.ReadString(ModInfoSection, QStringLiteral("modexe"), {}));
            mod.Version = ShortField(nfo.ReadString(ModInfoSection, QStringLiteral("version"), {}));
            mod.Update = nfo.ReadInteger(ModInfoSection, QStringLiteral("update"), 1);

            State.ModInfos.append(mod);
            const int index = int(State.ModInfos.size()) - 1;
            menu.Captions << mod.Name;

            // Folder is left as it was, so a later entry with the same first 30
            // characters matches as well and wins.
            if (State.CurrentMod.Folder == mod.Folder) {
                menu.Checked = index;
                State.CurrentMod = mod;
            }
        }
    }

    if (!menu.Checked) {
        State.CurrentMod = TModInfo();
    }
    return menu;
}

void ModCatalogue::Choose(int index) {
    const TModInfo &chosen = State.ModInfos.at(index);
    if (State.CurrentMod.Folder == chosen.Folder) {
        return;
    }
    State.CurrentMod = chosen;
    // A failed write escapes to the error box; the choice is already made in memory.
    Settings.WriteMod(State.CurrentMod.Folder);
    Reports.LogLine(QStringLiteral("Game Mod changed to ") + State.CurrentMod.Name);
}

} // namespace vrx
