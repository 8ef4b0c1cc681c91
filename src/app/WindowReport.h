#pragma once

#include "app/LauncherView.h"
#include "core/Report.h"
#include "core/WorkStop.h"

namespace vrx {

// How the window shows what the work below it reports: lines go to the log, a transfer moves
// the progress bar, and a failed step lets the player start the game while the rest runs. Once
// the player has closed the launcher, what the work reports of being cut short is nobody's
// news: nothing more reaches the log.
class WindowReport : public Report {
public:
    WindowReport(LauncherView &view, const WorkStop &stop) : View(view), Stop(stop) {}

    void LogLine(const QString &line) override {
        if (!Stop.IsRequested()) {
            View.AddMsg(line);
        }
    }
    void StepFailed() override {
        if (!Stop.IsRequested()) {
            View.EnableButton();
        }
    }
    void TransferStarted(qint64 size) override {
        View.SetProgress(0);
        View.SetProgressMax(size);
    }
    void TransferAdvanced(qint64 received) override { View.SetProgress(received); }
    void TransferEnded() override { View.SetProgress(0); }

private:
    LauncherView &View;
    const WorkStop &Stop;
};

} // namespace vrx
