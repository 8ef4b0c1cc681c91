#pragma once

#include "manifest/Inventory.h"
#include "platform/Folder.h"

#include <vector>

namespace vrx {

// Which files of an inventory the installation below root holds byte for byte. A file is
// intact only when a regular file of its size lies at its path (a link there is never
// followed, a folder or special file is never opened) and its SHA-256 is the listed one. Sizes
// are looked at first, so a damaged file costs no read; the digests are worked out on every
// core while the window goes on. Gives one flag per file, in the inventory's order.
std::vector<bool> IntactFiles(const Folder &root, const QList<InventoryFile> &files);

} // namespace vrx
