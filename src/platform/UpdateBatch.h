#pragma once

#include <QByteArray>

namespace vrx {

// Text of the Windows hand-off script "update.bat": waits until the old launcher can be
// replaced, moves "Launcher.exe_" over it, starts it with "+selfupd" (the arguments go in the
// hand-off's record, which the new launcher reads), and removes itself.
// The same bytes for every folder: run in the game folder, the script names its files relative
// to it, so it holds no name for a code page or cmd to spoil, nothing that an argument could
// smuggle in, and it is always written afresh, never taken from the disk. Plain text, so it is
// tested everywhere, though only Windows runs it.
QByteArray UpdateBatchText();

} // namespace vrx
