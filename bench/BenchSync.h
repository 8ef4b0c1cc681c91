#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace vrx::bench {

// Makes what a program wrote durable as the launcher must: fsync of each of the named files
// in folder, then of the folder itself (their names). Only these files: never the whole file
// system, so nothing waits for another program's dirty pages. False when one could not be
// opened or synced.
bool SyncEachFile(const QString &folder, const QStringList &names);
// Writes out everything dirty on the file system that holds folder (syncfs): only between
// runs, so no run is billed for what was laid out for it.
bool SyncFileSystem(const QString &folder);
// Lays a file out for a run, making its folders first; not synced (SyncEachFile does that).
bool LayOutFile(const QString &path, const QByteArray &bytes);

} // namespace vrx::bench
