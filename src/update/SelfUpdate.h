#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace vrx {

struct LauncherState;
class LauncherView;
class Lifecycle;

// Text of the Windows hand-off script "update.bat": waits for the old launcher to end,
// swaps in "Launcher.exe_" and starts it with the words of gameArgs and "+selfupd".
QByteArray UpdateBatchText(const QString &appDir, const QString &gameArgs);

// The words of GameArgs handed to the restarted launcher, followed by "+selfupd".
QStringList RestartArguments(const QString &gameArgs);

// Replaces the running launcher by the verified "Launcher.exe_" beside it and restarts it.
class SelfUpdate {
public:
    SelfUpdate(LauncherState &state, LauncherView &view, Lifecycle &lifecycle);

    // Logs "Lancher update begin", swaps and restarts, then requests the end and gives true.
    // On failure logs "Error: " + reason, keeps the old launcher and gives false.
    bool LauchUpdate();

private:
    LauncherState &State;
    LauncherView &View;
    Lifecycle &Life;
};

} // namespace vrx
