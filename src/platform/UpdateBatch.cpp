#include "platform/UpdateBatch.h"

namespace vrx {

namespace {

// How long the script waits for the launcher's file to become free: tries one second apart.
// Past that, another launcher from the folder is most likely still open; the script starts the
// launcher in place all the same, which finds the swap still to do and leaves it to the next
// start, so the player is never left without one.
constexpr int WaitTries = 30;

} // namespace

// cmd runs a batch file in its current folder, the game folder, and looks there first for any
// command it does not know itself: a "chcp.bat" or "ping.bat" that a section installed would
// run instead. Only cmd's own commands run by name; the one program is named by its system
// path. "%~dp0" (the script's folder, ending with a backslash) is expanded from the UTF-16
// command line, not read from the file in a code page, and its expansion is neither expanded
// again (a "%" stays) nor parsed for "&", "^", "(" or ")" inside the quotes it always stands
// in; with delayed expansion off, a "!" stays too, whatever the registry says. The script
// deletes itself and leaves on the same line, so cmd does not read on in a file that is gone.
QByteArray UpdateBatchText() {
    return QByteArrayLiteral("@echo off\r\n"
                             "setlocal EnableExtensions DisableDelayedExpansion\r\n"
                             "set /a vrxtries=0\r\n"
                             ":vrxwait\r\n"
                             "move /y \"%~dp0Launcher.exe_\" \"%~dp0Launcher.exe\" >nul 2>&1\r\n"
                             "if not exist \"%~dp0Launcher.exe_\" goto vrxstart\r\n"
                             "set /a vrxtries+=1\r\n"
                             "if %vrxtries% geq ") +
           QByteArray::number(WaitTries) +
           QByteArrayLiteral(" goto vrxstart\r\n"
                             "\"%SystemRoot%\\System32\\PING.EXE\" -n 2 127.0.0.1 >nul\r\n"
                             "goto vrxwait\r\n"
                             ":vrxstart\r\n"
                             "start \"\" \"%~dp0Launcher.exe\" +selfupd\r\n"
                             "del \"%~f0\" >nul 2>&1 & exit /b 0\r\n");
}

} // namespace vrx
