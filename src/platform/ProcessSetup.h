#pragma once

#include <QString>

namespace vrx {

// After a self-update the launcher writes to the output its predecessor was given, which may
// be gone by then; losing those lines must not end the launcher.
void IgnoreBrokenPipes();

// The folder of the running executable, ending with the delimiter, as a path the launcher can
// hand around as text; empty when it cannot be found. A folder whose path is not text in the
// system's encoding (a name that is not UTF-8) cannot be spelled that way: the process then
// works from inside it, entered by its bytes, and the folder is "./".
QString ExecutableFolder();

} // namespace vrx
