#include "app/Launcher.h"
#include "core/LauncherState.h"
#include "core/Lifecycle.h"
#include "platform/PathDelim.h"
#include "platform/ProcessSetup.h"
#include "ui/MessageBoxes.h"
#include "ui/TForm1.h"
#include "update/HttpClient.h"

#include <QApplication>
#include <QDir>

int main(int argc, char *argv[]) {
    vrx::IgnoreBrokenPipes();
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    // Without any display the launcher still does its job (update, fix-ups, game start)
    // and reports on standard output, instead of refusing to start.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
#endif
    QApplication app(argc, argv);
    QApplication::setApplicationName(vrx::ApplicationTitle);
    // Only an end request ends the launcher; a hidden window during start-up must not.
    QApplication::setQuitOnLastWindowClosed(false);

    vrx::LauncherState state;
    const std::unique_ptr<vrx::HttpClient> client = vrx::CreateHttpClient();
    vrx::Lifecycle lifecycle(
        [] { QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection); });
    vrx::MessageBoxPresenter boxes;
    vrx::TForm1 form(boxes, lifecycle);
    vrx::Launcher launcher(state, form, lifecycle, *client,
                           QDir::toNativeSeparators(QCoreApplication::applicationDirPath()) +
                               vrx::PathDelim,
                           QCoreApplication::arguments().mid(1));
    form.SetLauncher(&launcher);

    lifecycle.BeginStartup();
    launcher.FormCreate();
    if (lifecycle.EndStartup()) {
        return 0;
    }
    QApplication::exec();
    return 0;
}
