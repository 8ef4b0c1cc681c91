#include "platform/ProcessSetup.h"

#include <csignal>

namespace vrx {

void IgnoreBrokenPipes() {
    std::signal(SIGPIPE, SIG_IGN);
}

QStringList ProgramArguments(int argc, char *argv[]) {
    QStringList given;
    for (int index = 1; index < argc; ++index) {
        given << QString::fromLocal8Bit(argv[index]);
    }
    return given;
}

} // namespace vrx
