#pragma once

// Inside the platform layer only: the system calls a mapping is made of. Each half
// (MappedFilePosix.cpp, MappedFileWin.cpp) holds nothing but the calls; the rules are in
// MappedFile.cpp. Every call gives 0 or the system's error code.

#include "platform/NativeHandle.h"

#include <QtGlobal>

namespace vrx::maps {

// Maps the first size bytes of file; *mapping is what the view was made from (NoHandle where
// the system needs nothing of the kind).
int MapView(NativeHandle file, qint64 size, bool writes, void **address, NativeHandle *mapping);
int Unmap(void *address, qint64 size, NativeHandle mapping);
// Starts writing out the pages written through the view.
int FlushView(void *address, qint64 size);

} // namespace vrx::maps
