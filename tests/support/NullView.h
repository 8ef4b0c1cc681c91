#pragma once

#include "core/LauncherView.h"

namespace vrx::test {

// A window that takes everything and shows nothing, for runs where only the work counts.
class NullView : public LauncherView {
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
    bool AutostartChecked() const override { return false; }
    void SetAutostartChecked(bool) override {}
    void AddModItem(const QString &) override {}
    void CheckModItem(int) override {}
    void ProcessPendingEvents() override {}
};

} // namespace vrx::test
