#pragma once

#include <QString>

namespace vrx::test {

// The close box of a process's window on an X display (Linux only): the window manager's
// request to close it, WM_DELETE_WINDOW, sent to the top-level window the process marked as its
// own (_NET_WM_PID) once that is shown. Nothing else is touched, so the program sees what a
// click on the close box brings it.
bool CloseWindowOf(const QString &display, qint64 pid, QString *why, int timeoutMs = 60000);

} // namespace vrx::test
