#pragma once

#include "app/LauncherView.h"
#include "core/Report.h"

namespace vrx {

// How the window shows what the work below it reports: lines go to the log, a transfer moves
// the progress bar, and a failed step lets the player start the game while the rest runs.
class WindowReport : public Report {
public:
    explicit WindowReport(LauncherView &view) : View(view) {}

    void LogLine(const QString &line) override { View.AddMsg(line); }
    void StepFailed() override { View.EnableButton(); }
    void TransferStarted(qint64 size) override {
        View.SetProgress(0);
        View.SetProgressMax(size);
    }
    void TransferAdvanced(qint64 received) override { View.SetProgress(received); }
    void TransferEnded() override { View.SetProgress(0); }

private:
    LauncherView &View;
};

} // namespace vrx
