#include "platform/ProcessSetup.h"

#include "platform/ByteText.h"
#include "platform/Folder.h"

#include <climits>
#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace vrx {

void IgnoreBrokenPipes() {
    std::signal(SIGPIPE, SIG_IGN);
}

namespace {

void WriteLine(FILE *stream, const QString &text) {
    const QByteArray bytes = BytesFromText(text) + '\n';
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stream);
    std::fflush(stream);
}

} // namespace

void WriteOutputLine(const QString &text) {
    WriteLine(stdout, text);
}

void WriteErrorLine(const QString &text) {
    WriteLine(stderr, text);
}

QStringList ProgramArguments(int argc, char *argv[]) {
    QStringList given;
    for (int index = 1; index < argc; ++index) {
        given << TextFromBytes(QByteArray(argv[index]));
    }
    return given;
}

QString ExecutablePath() {
    QByteArray path(PATH_MAX, Qt::Uninitialized);
    const ssize_t size = ::readlink("/proc/self/exe", path.data(), path.size());
    if (size <= 0 || size >= path.size()) {
        return {};
    }
    path.truncate(size);
    return DecodedName(path);
}

} // namespace vrx
