#pragma once

#include <QStringList>

namespace vrx {

// After a self-update the launcher writes to the output its predecessor was given, which may
// be gone by then; losing those lines must not end the launcher.
void IgnoreBrokenPipes();

// The program's arguments after its own name, as the system handed them over. On Windows
// they are taken from the command line's UTF-16 text, never through the ANSI code page that
// argv went through, so a name in any script arrives whole.
QStringList ProgramArguments(int argc, char *argv[]);

} // namespace vrx
