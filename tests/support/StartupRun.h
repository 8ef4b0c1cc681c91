#pragma once

#include "app/Launcher.h"
#include "app/LauncherState.h"
#include "app/Lifecycle.h"
#include "support/FakeView.h"
#include "support/Installation.h"

#include <QNetworkAccessManager>

namespace vrx::test {

// One launcher start in an installation, driven the way the entry point drives it.
struct StartupRun {
    explicit StartupRun(Installation &install, QStringList arguments = {})
        : Life([this] { ++Quits; }),
          Logic(State, View, Life, Network, install.AppDir(), std::move(arguments)) {}

    // Runs the start-up sequence; gives whether an end was requested meanwhile.
    bool Start() {
        Life.BeginStartup();
        Logic.FormCreate();
        EndRequested = Life.EndStartup();
        return EndRequested;
    }

    int Quits = 0;
    bool EndRequested = false;
    LauncherState State;
    FakeView View;
    QNetworkAccessManager Network;
    Lifecycle Life;
    Launcher Logic;
};

} // namespace vrx::test
