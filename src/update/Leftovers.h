#pragma once

#include <QString>

namespace vrx {

// What an earlier run that was killed or lost its power may have left: temporary files of its
// saves anywhere in the game folder, a staged new launcher that was never handed off, and the
// backup of a launcher that was, and partial downloads older than the last recorded section.
// None of them may linger. A staged launcher is only ever started right after it was verified:
// one that a hand-off still waits to swap in is kept (keepStaged), and the start that takes it
// up verifies it again first. Runs before anything else is written.
void RemoveLeftovers(const QString &appDir, bool keepStaged = false);

} // namespace vrx
