#pragma once

#include "platform/Result.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace vrx {

// The outcome of server selection: the host that answered, or why none did.
struct ServerChoice {
    std::optional<QString> Host; // as written in the setting
    // One line per host that was tried and did not answer ("<role> <setting>: <reason>"), so
    // the player can tell a typing error from a server that is down.
    QStringList Problems;
};

// Picks the update host at start-up: a TCP probe of the primary host, then of the fallback.
class ServerSelection {
public:
    // True when a TCP connection to host:port opens within 1500 ms.
    bool CheckServer(const QString &host, int port);
    // The same probe, with the reason when it fails: the connection was refused, the name was
    // not found, or nothing answered in time.
    Status ProbeServer(const QString &host, int port);

    // Probes the primary, then the fallback host ("name", "name:port", "[v6]:port"; port 80
    // by default) and gives the first that answers, as it is written.
    ServerChoice SelectServer(const QString &primaryHost, const QString &fallbackHost);
};

} // namespace vrx
