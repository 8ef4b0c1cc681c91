#include "net/ServerSelection.h"

#include "net/HostAddress.h"
#include "net/NetworkWait.h"

#include <QNetworkProxy>
#include <QTcpSocket>

namespace vrx {

namespace {

constexpr int ProbeTimeoutMs = 1500;

} // namespace

bool ServerSelection::CheckServer(const QString &host, int port) {
    if (port < 1 || port > 65535) {
        return false;
    }
    QTcpSocket socket;
    socket.setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
    socket.connectToHost(host, quint16(port));
    const bool connected = WaitForConnection(socket, ProbeTimeoutMs);
    socket.abort();
    return connected;
}

std::optional<QString> ServerSelection::SelectServer(const QString &primaryHost,
                                                     const QString &fallbackHost) {
    for (const QString &setting : {primaryHost, fallbackHost}) {
        const std::optional<HostAddress> address = ParseHostAddress(setting);
        if (address && CheckServer(address->Host, address->Port)) {
            // Kept as written, so every address is "http://" + UpdateHost + path.
            return setting;
        }
    }
    return std::nullopt;
}

} // namespace vrx
