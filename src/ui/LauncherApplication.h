#pragma once

#include <QStringList>

#include <memory>
#include <thread>

class QApplication;

namespace vrx {

// The Qt application of the launcher. Qt takes its own options (-style, -reverse, -platform,
// -session and more) out of the command line it is given, but every argument the launcher
// does not use belongs to the game, whatever Qt would make of it. So Qt sees the program name
// only, and the real arguments are read here as they came.
class LauncherApplication {
public:
    LauncherApplication(int argc, char *argv[]);
    ~LauncherApplication();
    LauncherApplication(const LauncherApplication &) = delete;
    LauncherApplication &operator=(const LauncherApplication &) = delete;

    // The launcher's arguments after the program name, untouched.
    const QStringList &Arguments() const { return Given; }

    // False on the platforms that draw into memory only: nobody sees a window there, and
    // nobody can close a box.
    static bool HasDisplay();
    // The desktop file name and the window icon that tie the window to the launcher's menu
    // entry. Done by the constructor; for tests that bring their own application.
    static void ShowAsDesktopApplication();
    // Returns once the system's font configuration, read beside the application's start, is
    // in place: the window's first text would read it otherwise. Call before the window.
    void WaitForFonts();

private:
    QStringList Given;
    QByteArray ProgramName;
    // Qt keeps references to both for the application's whole life.
    int QtArgc = 1;
    char *QtArgv[2] = {nullptr, nullptr};
    std::thread FontConfiguration;
    std::unique_ptr<QApplication> App;
};

} // namespace vrx
