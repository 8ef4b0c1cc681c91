#include "support/DeadPort.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace vrx::test {

DeadPort::DeadPort() : Fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (Fd < 0 || ::bind(Fd, reinterpret_cast<sockaddr *>(&address), size) != 0 ||
        ::getsockname(Fd, reinterpret_cast<sockaddr *>(&address), &size) != 0) {
        throw std::runtime_error("cannot bind a loopback port");
    }
    Number = ntohs(address.sin_port);
}

DeadPort::~DeadPort() {
    if (Fd >= 0) {
        ::close(Fd);
    }
}

} // namespace vrx::test
