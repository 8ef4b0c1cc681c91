#pragma once

#include "app/LauncherView.h"
#include "core/Report.h"

namespace vrx::test {

// A window that takes everything and shows nothing, for runs where only the work counts. The
// reports of the work reach AddMsg, so a derived view can still watch the log.
class NullView : public LauncherView, public Report {
public:
    void ClearLog() override {}
    void AddMsg(const QString &) override {}
    void EnableButton() override {}
    void ArmTimer() override {}
    void SetProgressMax(qint64) override {}
    void SetProgress(qint64) override {}
    void ShowMessage(const QString &) override {}
    void ShowError(const QString &) override {}
    void SetCaption(const QString &) override {}
    void ShowWindow() override {}
    void RaiseWindow() override {}
    bool AutostartChecked() const override { return false; }
    void SetAutostartChecked(bool) override {}
    void AddModItem(const QString &) override {}
    void CheckModItem(int) override {}
    void ProcessPendingEvents() override {}

    void LogLine(const QString &line) override { AddMsg(line); }
    void StepFailed() override {}
    void TransferStarted(qint64) override {}
    void TransferAdvanced(qint64) override {}
    void TransferEnded() override {}
};

} // namespace vrx::test
