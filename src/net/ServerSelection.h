#pragma once

#include <QString>

#include <optional>

namespace vrx {

// Picks the update host at start-up: a TCP probe of the primary host, then of the fallback.
class ServerSelection {
public:
    // True when a TCP connection to host:port opens within 1500 ms.
    bool CheckServer(const QString &host, int port);

    // Probes the primary, then the fallback host ("name", "name:port", "[v6]:port"; port 80
    // by default) and gives the first that answers, as it is written; nothing when neither does.
    std::optional<QString> SelectServer(const QString &primaryHost, const QString &fallbackHost);
};

} // namespace vrx
