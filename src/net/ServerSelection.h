#pragma once

#include <QString>

namespace vrx {

struct LauncherState;
class LauncherView;

// Picks the update host at start-up: a TCP probe of the primary host, then of the fallback.
class ServerSelection {
public:
    ServerSelection(LauncherState &state, LauncherView &view) : State(state), View(view) {}

    // True when a TCP connection to host:port opens within 1500 ms. Logs nothing.
    bool CheckServer(const QString &host, int port);

    // Probes the primary, then the fallback host ("name", "name:port", "[v6]:port"; port 80
    // by default) and sets UpdateHost. When neither answers: logs
    // "Error: Update server not available.", enables the button and gives false.
    bool SelectServer(const QString &primaryHost, const QString &fallbackHost);

private:
    LauncherState &State;
    LauncherView &View;
};

} // namespace vrx
