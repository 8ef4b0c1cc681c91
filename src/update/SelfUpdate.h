#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace vrx {

struct LauncherState;
class Report;

// The words of GameArgs handed to the restarted launcher, followed by "+selfupd".
QStringList RestartArguments(const QString &gameArgs);

// Replaces the running launcher by the verified "Launcher.exe_" beside it and restarts it.
class SelfUpdate {
public:
    SelfUpdate(const LauncherState &state, Report &reports);

    // Logs "Lancher update begin", puts the new launcher in place, runs whileSwapped (where
    // the caller records what the swap completed), starts the new launcher and gives true: the
    // caller then ends this one. On failure logs "Error: " + reason, keeps or puts back the old
    // launcher and gives false. Should whileSwapped throw, the old launcher is put back first.
    bool HandOff(const std::function<void()> &whileSwapped = {});

    // At start-up: carries on a hand-off that an earlier run had committed to and that was
    // cut short, logging "Lancher update begin" and giving true when it does: the caller then
    // ends this one. Never in a run the hand-off started itself (selfUpdated), so no run
    // restarts without end.
    bool ResumeInterrupted(bool selfUpdated);

private:
    const LauncherState &State;
    Report &Reports;
};

} // namespace vrx
