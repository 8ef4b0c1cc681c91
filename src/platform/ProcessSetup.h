#pragma once

#include <QString>
#include <QStringList>

namespace vrx {

// After a self-update the launcher writes to the output its predecessor was given, which may
// be gone by then; losing those lines must not end the launcher.
void IgnoreBrokenPipes();

// One line on standard output, at once. A console on Windows is given the text as UTF-16; any
// other output gets UTF-8, as on Linux, never the ANSI code page, which has no room for a name
// in another script. On Linux a name's kept bytes go out as those bytes, as a listing of the
// folder shows them; on Windows, where names are UTF-16, as U+FFFD (ShownText).
void WriteOutputLine(const QString &text);
// The same on standard error.
void WriteErrorLine(const QString &text);

// The program's arguments after its own name, as the system handed them over. On Windows
// they are split from the command line's UTF-16 text (CommandLineWords), never taken through
// the ANSI code page that argv went through, so a name in any script arrives whole, and a
// link behind LinkSwitch arrives as one word whatever it holds. On Linux an argument that is not
// UTF-8 keeps its bytes (ByteText.h), for the game and for the output alike.
QStringList ProgramArguments(int argc, char *argv[]);

// The running executable's path, by the rule for names (DecodedName), so a folder whose name is
// not UTF-8 is reached by its exact bytes; empty when it cannot be found.
QString ExecutablePath();
// Its folder, ending with the delimiter; empty when it cannot be found.
QString ExecutableFolder();

} // namespace vrx
