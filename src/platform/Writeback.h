#pragma once

#include <QtGlobal>

namespace vrx {

// Asks the system to start writing a file's range to disk now, without waiting for it.
// A long download that does this as it goes leaves little for the final sync, which would
// otherwise hold the window for as long as the whole file takes to reach the disk.
// Does nothing where the system offers no such call.
void StartWriteback(int fileDescriptor, qint64 offset, qint64 length);

} // namespace vrx
