#pragma once

#include "app/LauncherView.h"
#include "core/Report.h"

#include <QStringList>

namespace vrx::test {

// Records what the logic asks of the window, so tests can run without widgets and never
// block on a box. It takes the reports of the work below the window as the app layer shows
// them: a failed step enables the button.
class FakeView : public LauncherView, public Report {
public:
    void ClearLog() override { Log.clear(); }
    void AddMsg(const QString &line) override { Log << line; }
    void EnableButton() override { ButtonEnabled = true; }
    void ArmTimer() override { TimerArmed = true; }
    void SetProgressMax(qint64 maximum) override {
        ProgressMax = maximum;
        ProgressHistory << QStringLiteral("max %1").arg(maximum);
    }
    void SetProgress(qint64 position) override {
        Progress = position;
        ProgressHistory << QStringLiteral("pos %1").arg(position);
    }
    void ShowMessage(const QString &text) override { Messages << text; }
    void ShowError(const QString &text) override { Errors << text; }
    void SetCaption(const QString &caption) override { Caption = caption; }
    void ShowWindow() override { Shown = true; }
    void RaiseWindow() override { ++Raised; }
    bool AutostartChecked() const override { return Autostart; }
    void SetAutostartChecked(bool checked) override { Autostart = checked; }
    void AddModItem(const QString &caption) override { ModItems << caption; }
    void CheckModItem(int index) override { CheckedModItem = index; }
    void ProcessPendingEvents() override { ++PumpCount; }

    // Report
    void LogLine(const QString &line) override { AddMsg(line); }
    void StepFailed() override { EnableButton(); }
    void TransferStarted(qint64 size) override {
        SetProgress(0);
        SetProgressMax(size);
    }
    void TransferAdvanced(qint64 received) override { SetProgress(received); }
    void TransferEnded() override { SetProgress(0); }

    QStringList Log;
    QStringList Messages;
    QStringList Errors;
    QStringList ProgressHistory;
    QStringList ModItems = {QStringLiteral("VRX")}; // the design-time item
    QString Caption;
    bool ButtonEnabled = false;
    bool TimerArmed = false;
    bool Shown = false;
    int Raised = 0;
    bool Autostart = true; // checked at design time
    int CheckedModItem = -1;
    int PumpCount = 0;
    qint64 ProgressMax = 100;
    qint64 Progress = 0;
};

} // namespace vrx::test
