#include "ui/LauncherApplication.h"

#include "platform/ProcessSetup.h"

#include <QApplication>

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
    App = std::make_unique<QApplication>(QtArgc, QtArgv);
}

LauncherApplication::~LauncherApplication() = default;

bool LauncherApplication::HasDisplay() {
    const QString platform = QGuiApplication::platformName();
    return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

} // namespace vrx
