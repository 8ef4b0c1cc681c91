#include "support/DeadPort.h"

#include <winsock2.h>

#include <stdexcept>

namespace vrx::test {

DeadPort::DeadPort() {
    WSADATA data;
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0) {
        throw std::runtime_error("cannot start Winsock");
    }
    const SOCKET socket =
        ::WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
    Fd = socket == INVALID_SOCKET ? -1 : static_cast<qintptr>(socket);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int size = sizeof address;
    // Exclusive, so no other program can listen on the port while it is held.
    BOOL exclusive = TRUE;
    if (Fd < 0 ||
        ::setsockopt(socket, SOL_SOCKET, SO_EXCLUSIVEADDRUSE,
                     reinterpret_cast<const char *>(&exclusive), sizeof exclusive) != 0 ||
        ::bind(socket, reinterpret_cast<sockaddr *>(&address), size) != 0 ||
        ::getsockname(socket, reinterpret_cast<sockaddr *>(&address), &size) != 0) {
        throw std::runtime_error("cannot bind a loopback port");
    }
    Number = ntohs(address.sin_port);
}

DeadPort::~DeadPort() {
    if (Fd >= 0) {
        ::closesocket(static_cast<SOCKET>(Fd));
    }
    WSACleanup();
}

} // namespace vrx::test
