#include "platform/ProcessSetup.h"

#include <csignal>

namespace vrx {

void IgnoreBrokenPipes() {
#ifdef SIGPIPE
    std::signal(SIGPIPE, SIG_IGN);
#endif
}

} // namespace vrx
