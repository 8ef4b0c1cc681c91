#include "app/Launcher.h"
#include "core/BuildConfig.h"
#include "core/LauncherState.h"
#include "core/Lifecycle.h"
#include "net/HttpClient.h"
#include "net/LauncherChannel.h"
#include "platform/LinkRegistration.h"
#include "platform/MeetingPlace.h"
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
    application.WaitForFonts();
    vrx::TForm1 form(boxes, lifecycle);
    // The game folder by its bytes: a folder name that is not UTF-8 starts the game too.
    QString self = vrx::ExecutablePath();
    QString appDir = vrx::ExecutableFolder();
    if (self.isEmpty() || appDir.isEmpty()) {
        self = QDir::toNativeSeparators(QCoreApplication::applicationFilePath());
        appDir = QDir::toNativeSeparators(QCoreApplication::applicationDirPath()) + vrx::PathDelim;
    }
    vrx::Launcher launcher(state, form, lifecycle, *client, appDir, application.Arguments(),
                           {QString::fromUtf8(vrx::build::DefaultPrimaryHost),
                            QString::fromUtf8(vrx::build::DefaultFallbackHost),
                            QString::fromUtf8(vrx::build::DefaultUpdateKey),
                            vrx::build::AllowUnsigned});
    // The system names the launcher by its absolute path as text; a path that is not text
    // cannot be named there, and registration reports that it could not be done.
    launcher.SetDesktopRegistration(vrx::LinkRegistrationForCurrentUser(self));
    // Without a place of the user's own to meet in, each start runs by itself, as the folder
    // lock lets it.
    if (const vrx::Result<vrx::MeetingPlace> place = vrx::MeetingPlaceFor(appDir)) {
        launcher.SetChannel(std::make_unique<vrx::LauncherChannel>(*place));
    }
    form.SetLauncher(&launcher);

    lifecycle.BeginStartup();
    launcher.RunStartup();
    if (!lifecycle.EndStartup()) {
        QApplication::exec();
    }
    launcher.RecordTidyEndOnExit();
    return 0;
}
