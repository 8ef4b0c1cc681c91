#pragma once

#include "app/Launcher.h"
#include "core/BuildConfig.h"
#include "core/LauncherState.h"
#include "core/Lifecycle.h"
#include "net/HttpClient.h"
#include "support/FakeView.h"
#include "support/Installation.h"

#include <memory>

namespace vrx::test {

// The build options of a launcher for servers that do not sign, with this build's hosts: it
// believes what comes unless the installation configures a key, as every launcher did before
// signing became the default. Tests of the signed default configure a key of their own.
inline BuildDefaults UnsignedBuild() {
    return {QString::fromUtf8(build::DefaultPrimaryHost),
            QString::fromUtf8(build::DefaultFallbackHost), QString(), true};
}

// One launcher over an installation, driven the way the entry point drives it. It reports to
// a recording view unless the test hands it a view of its own (the real window).
struct StartupRun {
    explicit StartupRun(Installation &install, QStringList arguments = {},
                        LauncherView *view = nullptr, BuildDefaults defaults = UnsignedBuild())
        : Life([this] { ++Quits; }), Client(CreateHttpClient()),
          Logic(State, view ? *view : View, Life, *Client, install.AppDir(), std::move(arguments),
                std::move(defaults)) {}

    // Runs the start-up sequence; gives whether an end was requested meanwhile.
    bool Start() {
        Life.BeginStartup();
        Logic.RunStartup();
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
