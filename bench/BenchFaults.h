#pragma once

#include "BenchGameData.h"

#include <QList>
#include <QString>

#include <sys/types.h>

namespace vrx::bench {

// The ten kinds of damage a crash, a full disk, an antivirus or a careless player leave.
inline constexpr int FaultCount = 10;
const char *FaultName(int fault);

// Plants fault i (0..9) in file i * files.size() / 10 of the installed tree (game: its folder,
// ending with '/'). Returns the damaged files, as the tree lists them; empty when one could
// not be planted. The link of fault 4 points at the next file, which stays as it is.
QList<TreeFile> PlantFaults(const QString &game, const QList<TreeFile> &files);

// What marks a file as untouched: the same inode, modification time and size.
struct Stamp {
    ino_t Inode = 0;
    qint64 MtimeNs = 0;
    qint64 Size = -1;
    bool operator==(const Stamp &) const = default;
};
Stamp StampOf(const QString &path);

// True when the path is a regular file (not a link to one) with the file's size and digest.
bool IsIntact(const QString &path, const TreeFile &file);

} // namespace vrx::bench
