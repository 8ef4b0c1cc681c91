#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include "platform/Result.h"

#include <optional>

namespace vrx {

class Manifest;

// The inventory of a release: every file of the game tree as the publisher released it, with
// its size and SHA-256, and where on the update server a copy of exactly those bytes lies. The
// manifest names the inventory with its size and digest, so the publisher's signature covers
// every line. A launcher checks an installation against it and fetches what differs.
//
// The text, in UTF-8, each line ended by "\n":
//
//     vrx-inventory 1
//     <sha256: 64 lower-case hex>\t<size>\t<url below the update path>\t<game path>
//
// one line per file, sorted by game path byte for byte. Game paths use "/" between names.
inline const QByteArray InventoryHeader = QByteArrayLiteral("vrx-inventory 1");

// The largest inventory a launcher takes into memory: a game of a million files fits.
inline constexpr qint64 InventorySizeLimit = 256 * 1024 * 1024;

struct InventoryFile {
    QByteArray Sha256; // the 32 bytes of the digest
    qint64 Size = 0;
    QByteArray Url;  // below the update path, in UTF-8, e.g. "36/maps/arena.pak"
    QByteArray Path; // in the game folder, in UTF-8, e.g. "maps/arena.pak"

    friend bool operator==(const InventoryFile &, const InventoryFile &) = default;
};

struct Inventory {
    QList<InventoryFile> Files; // sorted by Path, byte for byte, no path twice
};

// The inventory's text, taken as a whole or not at all: a malformed line, an unknown header, a
// path out of order or twice, or a url or path that could leave its folder or names one of the
// files an inventory never lists refuses it, with the reason.
Result<Inventory> ParseInventory(QByteArrayView text);

// The text of an inventory of these files, sorted as it must be. Refused for the same reasons
// as ParseInventory refuses a text, so a publisher never writes what a launcher would refuse.
Result<QByteArray> WriteInventory(QList<InventoryFile> files);

// True for the files an inventory never lists, as the file system might judge the name: the
// launcher's own files (its executable, staged and backup copies, hand-off script and record,
// a stray manifest, the settings file and its folder) and the player's configuration files
// vrxconfig.cfg and autoexec.cfg, in any folder. Both are the player's to keep; restoring them
// would undo the launcher's own fix-ups and the player's settings. gamePath: UTF-8, "/" between
// names.
bool IsNeverInInventory(QByteArrayView gamePath);

// An "inventory" child of the manifest's root, as the manifest names it:
//   <inventory ver='36' size='BYTES' sha256='64HEX' url='36/'>vrxinventory.txt</inventory>
struct InventoryElement {
    qint32 Ver = 0;
    qint64 Size = 0;
    QByteArray Sha256; // 32 bytes
    QString Url;       // url + text: where it lies below the update path
    QString Text;
};

// The first inventory of the manifest whose ver is the installed update number: nothing when
// there is none, a Failure when it is there but unusable (size or sha256 missing or malformed,
// or a place that could leave the update path). Only a signed manifest vouches for an
// inventory, so an unsigned one has none.
std::optional<Result<InventoryElement>> InventoryFor(const Manifest &manifest, qint32 installed);

} // namespace vrx
