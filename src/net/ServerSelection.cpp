#include "net/ServerSelection.h"

#include "net/HostAddress.h"
#include "net/NetworkWait.h"

#include <QNetworkProxy>
#include <QTcpSocket>

namespace vrx {

namespace {

constexpr int ProbeTimeoutMs = 1500;

// Qt's own texts differ from one system to the next and name neither the host nor the time
// limit; the common cases get words of their own.
QString WhyNotConnected(const QTcpSocket &socket) {
    switch (socket.state()) {
    case QAbstractSocket::HostLookupState:
        return QStringLiteral("name lookup gave no answer within %1 ms").arg(ProbeTimeoutMs);
    case QAbstractSocket::ConnectingState:
        return QStringLiteral("no answer within %1 ms").arg(ProbeTimeoutMs);
    default:
        break;
    }
    switch (socket.error()) {
    case QAbstractSocket::ConnectionRefusedError:
        return QStringLiteral("connection refused");
    case QAbstractSocket::HostNotFoundError:
        return QStringLiteral("name not found");
    case QAbstractSocket::SocketTimeoutError:
        return QStringLiteral("no answer within %1 ms").arg(ProbeTimeoutMs);
    default:
        return socket.errorString();
    }
}

} // namespace

bool ServerSelection::CheckServer(const QString &host, int port) {
    return ProbeServer(host, port).Ok();
}

Status ServerSelection::ProbeServer(const QString &host, int port) {
    if (port < 1 || port > 65535) {
        return Failure{QStringLiteral("no such port")};
    }
    QTcpSocket socket;
    socket.setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
    socket.connectToHost(host, quint16(port));
    if (WaitForConnection(socket, ProbeTimeoutMs)) {
        socket.abort();
        return {};
    }
    const QString reason = WhyNotConnected(socket);
    socket.abort();
    return Failure{reason};
}

ServerChoice ServerSelection::SelectServer(const QString &primaryHost,
                                           const QString &fallbackHost) {
    ServerChoice choice;
    const std::pair<const char *, QString> hosts[] = {{"Primary", primaryHost},
                                                      {"Fallback", fallbackHost}};
    for (const auto &[role, setting] : hosts) {
        const QString name = QLatin1String(role) + QStringLiteral(" update host");
        if (setting.isEmpty()) {
            choice.Problems << name + QStringLiteral(": not set");
            continue;
        }
        const std::optional<HostAddress> address = ParseHostAddress(setting);
        const Status probed = address ? ProbeServer(address->Host, address->Port)
                                      : Status(Failure{QStringLiteral("not a host address")});
        if (probed) {
            // Kept as written, so every address is "http://" + UpdateHost + path.
            choice.Host = setting;
            return choice;
        }
        choice.Problems << name + u' ' + setting + QStringLiteral(": ") + probed.Error();
    }
    return choice;
}

} // namespace vrx
