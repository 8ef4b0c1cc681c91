#pragma once

#include "platform/Result.h"

#include <QString>

namespace vrx {

// Whether this process may make files in the folder, asked by making one: a folder installed
// by another user, under a system folder or on a read-only mount refuses, whatever its mode
// bits say to an administrator. Nothing stays behind, even when the process is killed
// meanwhile. Gives the system's reason when files cannot be made there.
Status CheckWritableFolder(const QString &folder);

} // namespace vrx
