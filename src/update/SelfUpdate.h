#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace vrx {

struct LauncherState;
class LauncherView;
class Lifecycle;

// The words of GameArgs handed to the restarted launcher, followed by "+selfupd".
QStringList RestartArguments(const QString &gameArgs);

// Replaces the running launcher by the verified "Launcher.exe_" beside it and restarts it.
class SelfUpdate {
public:
    SelfUpdate(LauncherState &state, LauncherView &view, Lifecycle &lifecycle);

    // Logs "Lancher update begin", puts the new launcher in place, runs whileSwapped (where
    // the caller records what the swap completed), starts the new launcher, requests the end
    // and gives true. On failure logs "Error: " + reason, keeps or puts back the old launcher
    // and gives false. Should whileSwapped throw, the old launcher is put back first.
    bool LauchUpdate(const std::function<void()> &whileSwapped = {});

    // At start-up: carries on a hand-off that an earlier run had committed to and that was
    // cut short, logging "Lancher update begin" and requesting the end when it does. Never in
    // a run the hand-off started itself (selfUpdated), so no run restarts without end.
    bool ResumeInterrupted(bool selfUpdated);

private:
    LauncherState &State;
    LauncherView &View;
    Lifecycle &Life;
};

} // namespace vrx
