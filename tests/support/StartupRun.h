#pragma once

#include "app/Launcher.h"
#include "core/LauncherState.h"
#include "core/Lifecycle.h"
#include "net/HttpClient.h"
#include "support/FakeView.h"
#include "support/Installation.h"

#include <memory>

namespace vrx::test {

// One launcher over an installation, driven the way the entry point drives it. It reports to
// a recording view unless the test hands it a view of its own (the real window).
struct StartupRun {
    explicit StartupRun(Installation &install, QStringList arguments = {},
                        LauncherView *view = nullptr)
        : Life([this] { ++Quits; }), Client(CreateHttpClient()),
          Logic(State, view ? *view : View, Life, *Client, install.AppDir(), std::move(arguments)) {
    }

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
    Lifecycle Life;
    std::unique_ptr<HttpClient> Client;
    Launcher Logic;
};

} // namespace vrx::test
