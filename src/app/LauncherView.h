#pragma once

#include <QString>

namespace vrx {

// What the app layer may ask of the window. The window implements it with widgets; tests
// implement it with a recorder. Nothing below the app layer sees it: the work there reports
// through Report and returns what it came to.
class LauncherView {
public:
    virtual ~LauncherView() = default;

    // Message log.
    virtual void ClearLog() = 0;
    virtual void AddMsg(const QString &line) = 0;

    // Start button and autostart timer.
    virtual void EnableButton() = 0;
    virtual void ArmTimer() = 0;

    // Progress bar of the transfers; the maximum is the declared body size in bytes.
    virtual void SetProgressMax(qint64 maximum) = 0;
    virtual void SetProgress(qint64 position) = 0;

    // Modal boxes; the caller waits until the player closes them.
    virtual void ShowMessage(const QString &text) = 0;
    virtual void ShowError(const QString &text) = 0;

    // Window caption, and showing the window (which also hides the log's caret).
    virtual void SetCaption(const QString &caption) = 0;
    virtual void ShowWindow() = 0;
    // Brings the window to the front, for a start that was handed over to this launcher.
    virtual void RaiseWindow() = 0;

    // Menus.
    virtual bool AutostartChecked() const = 0;
    virtual void SetAutostartChecked(bool checked) = 0;
    virtual void AddModItem(const QString &caption) = 0; // appended after the existing items
    virtual void CheckModItem(int index) = 0;            // radio group: clears the others
    // "Verify game files": usable only while no update or verify runs.
    virtual void EnableVerify(bool) {}

    // Lets pending window events run once.
    virtual void ProcessPendingEvents() = 0;
};

} // namespace vrx
