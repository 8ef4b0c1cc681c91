#pragma once

#include <QString>
#include <QVector>

namespace vrx {

// One entry of the mod catalogue. Entry 0 is always the base game.
struct TModInfo {
    QString Folder;  // first 30 characters of the folder name below Mods
    QString Name;    // display name from Mod.nfo
    QString ModDll;  // "Mods/<folder>/" + moddll, cut to 30 characters
    QString ModExe;  // executable relative to AppDir; empty means the base game's
    QString Version; // Mod.nfo "version"
    qint32 Update = 0;
    QString Path; // AppDir + "Mods/<whole folder name>/"
};

using TModInfos = QVector<TModInfo>;

// Fields of the catalogue and of the settings hold at most this many characters.
inline constexpr int ShortFieldLength = 30;

} // namespace vrx
