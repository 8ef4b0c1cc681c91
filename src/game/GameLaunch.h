#pragma once

namespace vrx {

struct LauncherState;
class LauncherView;
class Lifecycle;

// Starts the game with the assembled command line and ends the launcher.
class GameLaunch {
public:
    GameLaunch(LauncherState &state, LauncherView &view, Lifecycle &lifecycle);

    void Button1Click();

private:
    LauncherState &State;
    LauncherView &View;
    Lifecycle &Life;
};

} // namespace vrx
