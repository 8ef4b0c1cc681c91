#include "platform/ProcessSetup.h"

#include "platform/WinFiles.h"

#include <shellapi.h>

#include <cstdio>
#include <fcntl.h>
#include <io.h>

namespace vrx {

void IgnoreBrokenPipes() {
    // Windows ends no process for writing to a closed pipe; the write just fails. What the
    // output needs here is to be bytes as written: the C runtime's text mode would make every
    // line end "\r\n".
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
}

QStringList ProgramArguments(int argc, char *argv[]) {
    (void)argc;
    (void)argv;
    QStringList given;
    int count = 0;
    wchar_t **words = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!words) {
        return given;
    }
    for (int index = 1; index < count; ++index) {
        given << QString::fromWCharArray(words[index]);
    }
    LocalFree(words);
    return given;
}

} // namespace vrx
