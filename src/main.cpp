#include "app/Launcher.h"
#include "core/LauncherState.h"
#include "core/Lifecycle.h"
#include "net/HttpClient.h"
#include "platform/LinkRegistration.h"
#include "platform/PathDelim.h"
#include "platform/ProcessSetup.h"
#include "ui/LauncherApplication.h"
#include "ui/MessageBoxes.h"
#include "ui/TForm1.h"

#include <QApplication>
#include <QDir>

int main(int argc, char *argv[]) {
    vrx::IgnoreBrokenPipes();
    vrx::LauncherApplication application(argc, argv);
    QApplication::setApplicationName(vrx::ApplicationTitle);
    // Only an end request ends the launcher; a hidden window during start-up must not.
    QApplication::setQuitOnLastWindowClosed(false);

    vrx::LauncherState state;
    const std::unique_ptr<vrx::HttpClient> client = vrx::CreateHttpClient();
    vrx::Lifecycle lifecycle(
        [] { QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection); });
    vrx::MessageBoxPresenter shownBoxes;
    vrx::UnattendedBoxPresenter unattendedBoxes;
    vrx::BoxPresenter &boxes = vrx::LauncherApplication::HasDisplay()
                                   ? static_cast<vrx::BoxPresenter &>(shownBoxes)
                                   : unattendedBoxes;
    vrx::TForm1 form(boxes, lifecycle);
    vrx::Launcher launcher(state, form, lifecycle, *client,
                           QDir::toNativeSeparators(QCoreApplication::applicationDirPath()) +
                               vrx::PathDelim,
                           application.Arguments());
    launcher.SetDesktopRegistration(vrx::LinkRegistrationForCurrentUser(
        QDir::toNativeSeparators(QCoreApplication::applicationFilePath())));
    form.SetLauncher(&launcher);

    lifecycle.BeginStartup();
    launcher.FormCreate();
    if (lifecycle.EndStartup()) {
        return 0;
    }
    QApplication::exec();
    return 0;
}
