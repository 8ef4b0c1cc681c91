#include "platform/ProcessSetup.h"

#include "platform/ByteText.h"
#include "platform/LinkRegistration.h"
#include "platform/WinFiles.h"
#include "platform/WindowsCommandLine.h"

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

namespace {

// Names are UTF-16 here: a byte kept from other text (a settings value that is not UTF-8) is
// only ever shown, as on the window.
void WriteLine(DWORD handleName, FILE *stream, const QString &given) {
    const QString text = ShownText(given);
    const HANDLE out = GetStdHandle(handleName);
    DWORD mode = 0;
    if (out != nullptr && out != INVALID_HANDLE_VALUE && GetConsoleMode(out, &mode)) {
        const std::wstring line = (text + u'\n').toStdWString();
        DWORD written = 0;
        WriteConsoleW(out, line.data(), DWORD(line.size()), &written, nullptr);
        return;
    }
    const QByteArray bytes = text.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stream);
    std::fflush(stream);
}

} // namespace

void WriteOutputLine(const QString &text) {
    WriteLine(STD_OUTPUT_HANDLE, stdout, text);
}

void WriteErrorLine(const QString &text) {
    WriteLine(STD_ERROR_HANDLE, stderr, text);
}

QStringList ProgramArguments(int argc, char *argv[]) {
    (void)argc;
    (void)argv;
    return CommandLineWords(QString::fromWCharArray(GetCommandLineW()), LinkSwitch);
}

QString ExecutablePath() {
    // Paths are UTF-16 here: any folder name can be spelled as text.
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), DWORD(path.size()));
        if (length == 0) {
            return {};
        }
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        if (path.size() >= 32768) {
            return {};
        }
        path.resize(path.size() * 2);
    }
    return QString::fromStdWString(path);
}

} // namespace vrx
