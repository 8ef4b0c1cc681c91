#include "platform/UpdateBatch.h"

namespace vrx {

namespace {

// How long the script waits for the launcher's file to become free: tries one second apart.
// Past that, another launcher from the folder is most likely still open; the script starts the
// launcher in place all the same, which finds the swap still to do and leaves it to the next
// start, so the player is never left without one.
constexpr int WaitTries = 30;

} // namespace

// The script runs in the game folder, started there by its bare name, and names its files
// relative to it: it holds no path at all. A folder spelled out in a batch line would pass
// through the code page the file is read in, and through cmd's expansion of "%", its parsing
// of "&", "^", "(", ")" and "!", and (under Wine) a second expansion of what "%~dp0" gave.
// cmd looks in the current folder first for any command it does not know itself, so a
// "chcp.bat" or "ping.bat" that a section installed would run instead: only cmd's own commands
// run by name, the one program by its system path. The script deletes itself and leaves on the
// same line, so cmd does not read on in a file that is gone.
QByteArray UpdateBatchText() {
    return QByteArrayLiteral("@echo off\r\n"
                             "setlocal EnableExtensions DisableDelayedExpansion\r\n"
                             "set /a vrxtries=0\r\n"
                             ":vrxwait\r\n"
                             "move /y \"Launcher.exe_\" \"Launcher.exe\" >nul 2>&1\r\n"
                             "if not exist \"Launcher.exe_\" goto vrxstart\r\n"
                             "set /a vrxtries+=1\r\n"
                             "if %vrxtries% geq ") +
           QByteArray::number(WaitTries) +
           QByteArrayLiteral(" goto vrxstart\r\n"
                             "\"%SystemRoot%\\System32\\PING.EXE\" -n 2 127.0.0.1 >nul\r\n"
                             "goto vrxwait\r\n"
                             ":vrxstart\r\n"
                             "start \"\" \".\\Launcher.exe\" +selfupd\r\n"
                             "del \"update.bat\" >nul 2>&1 & exit /b 0\r\n");
}

} // namespace vrx
