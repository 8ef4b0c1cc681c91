#pragma once

#include <QString>

namespace vrx {

// What an earlier run that was killed or lost its power may have left: temporary files of its
// saves anywhere in the game folder, a staged new launcher that was never handed off, and the
// backup of a launcher that was, and partial downloads older than the last recorded section.
// None of them may linger. A staged launcher is only ever started right after it was verified:
// one that a hand-off still waits to swap in is kept (keepStaged), and the start that takes it
// up verifies it again first. Runs before anything else is written.
//
// The game folder is walked for the files only when the run before did not end tidily (see
// RecordTidyEnd); the record of a tidy end is taken away here, so that a run killed from now
// on is walked for at the next start.
void RemoveLeftovers(const QString &appDir, bool keepStaged = false);

// Takes away the record of a tidy end where the run writes without having looked for
// leftovers (a folder that cannot be locked): whatever it leaves is then looked for.
void ForgetTidyEnd(const QString &appDir);

// Records, at the very end of a run, that it left nothing behind: every file it wrote was put
// in place or removed, and no partial file was kept. Only a run that looked for leftovers at
// its start (or found this record) may say so, and only while no other launcher works in the
// folder. Not made durable: a record lost with the power costs the next start one walk.
void RecordTidyEnd(const QString &appDir);

} // namespace vrx
