#pragma once

// Shared by the POSIX half of the platform layer only.

#include "platform/Folder.h"

#include <sys/stat.h>

namespace vrx::posix {

// What stat(2) says of an entry, as the platform layer hands it around.
EntryInfo Describe(const struct stat &info);

} // namespace vrx::posix
