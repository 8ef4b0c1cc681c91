#pragma once

#include <QString>
#include <QStringList>

namespace vrx {

// After a self-update the launcher writes to the output its predecessor was given, which may
// be gone by then; losing those lines must not end the launcher.
void IgnoreBrokenPipes();

// One line on standard output, at once. A console on Windows is given the text as UTF-16; any
// other output gets UTF-8, as on Linux, never the ANSI code page, which has no room for a name
// in another script.
void WriteOutputLine(const QString &text);
// The same on standard error.
void WriteErrorLine(const QString &text);

// The program's arguments after its own name, as the system handed them over. On Windows
// they are split from the command line's UTF-16 text (CommandLineWords), never taken through
// the ANSI code page that argv went through, so a name in any script arrives whole, and a
// link behind LinkSwitch arrives as one word whatever it holds. On Linux an argument that is not
// UTF-8 keeps its bytes (ByteText.h), for the game and for the output alike.
QStringList ProgramArguments(int argc, char *argv[]);

// The folder of the running executable, ending with the delimiter, as a path the launcher can
// hand around as text; empty when it cannot be found. A folder whose path is not text in the
// system's encoding (a name that is not UTF-8) cannot be spelled that way: the process then
// works from inside it, entered by its bytes, and the folder is "./". On Windows every path
// is UTF-16 text and the folder is always spelled out.
QString ExecutableFolder();

} // namespace vrx
