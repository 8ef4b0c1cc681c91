#include "ui/LauncherApplication.h"

#include "platform/ProcessSetup.h"

#include <QApplication>
#include <QIcon>

#ifdef VRX_FONTCONFIG
#include <fontconfig/fontconfig.h>
#endif

namespace vrx {

namespace {

void FallBackWithoutDisplay() {
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    // Without any display the launcher still does its job (update, fix-ups, game start)
    // and reports on standard output, instead of refusing to start.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
#endif
}

} // namespace

LauncherApplication::LauncherApplication(int argc, char *argv[]) {
    Given = ProgramArguments(argc, argv);
    ProgramName = argc > 0 && argv[0] ? QByteArray(argv[0]) : QByteArrayLiteral("Launcher.exe");
    QtArgv[0] = ProgramName.data();
    FallBackWithoutDisplay();
#ifdef VRX_FONTCONFIG
    // The system's font configuration is dozens of files, read by the first text the window
    // lays out: a few milliseconds of every start. Read on a thread of its own, it overlaps
    // the making of the application; Qt then finds it in place (WaitForFonts).
    FontConfiguration = std::thread([] { FcInit(); });
#endif
    App = std::make_unique<QApplication>(QtArgc, QtArgv);
    // Drawn into memory nobody looks at, the window needs no icon, and the icon engine is a
    // plugin and a library more to load.
    if (HasDisplay()) {
        ShowAsDesktopApplication();
    }
}

void LauncherApplication::ShowAsDesktopApplication() {
    // The id of the menu entry the launcher writes (without ".desktop"): a taskbar or dock
    // matches the window to that entry, its name and its icon, by it.
    QGuiApplication::setDesktopFileName(QStringLiteral("net.vrx_game.VRX"));
    // The icon the menu entry names, built in, for the window's title bar and the taskbars that
    // take the icon from the window. Drawn by Qt's SVG icon engine where it is installed.
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/Launcher.svg")));
}

void LauncherApplication::WaitForFonts() {
    if (FontConfiguration.joinable()) {
        FontConfiguration.join();
    }
}

LauncherApplication::~LauncherApplication() {
    WaitForFonts();
}

bool LauncherApplication::HasDisplay() {
    const QString platform = QGuiApplication::platformName();
    return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

} // namespace vrx
