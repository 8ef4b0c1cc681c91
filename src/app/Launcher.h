#pragma once

#include "core/LauncherState.h"
#include "game/ConfigFixups.h"
#include "game/GameLaunch.h"
#include "game/ModCatalogue.h"
#include "net/ServerSelection.h"
#include "platform/FolderLock.h"
#include "platform/LinkRegistration.h"
#include "settings/LauncherSettings.h"
#include "update/HttpTransfer.h"
#include "update/SelfUpdate.h"
#include "update/UpdateActions.h"
#include "update/UpdatePass.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace vrx {

class HttpClient;
class LauncherView;
class Lifecycle;

// Owns the launcher's collaborators for one run and turns the window's events into calls.
class Launcher {
public:
    Launcher(LauncherState &state, LauncherView &view, Lifecycle &lifecycle, HttpClient &client,
             const QString &appDir, QStringList arguments);

    // The start-up sequence. An error it does not handle itself ends it in the error box.
    void FormCreate();

    // Lets the start-up sequence register the launcher as the user's link handler. Left out,
    // as in tests that run the sequence in their own process, the system is not touched.
    void SetDesktopRegistration(std::unique_ptr<LinkRegistration> registration) {
        Desktop = std::move(registration);
    }

    // Window events after (or, while a transfer waits, during) the start-up sequence.
    void Button1Click();
    void Timer1Timer();
    void Autostart1Click(bool checked);
    void ModClick(int index);
    void FormClick();
    void Memo1Click();

private:
    void RunStartupSteps();
    bool ChooseGameExe();
    void RegisterWithDesktop();

    LauncherState &State;
    LauncherView &View;
    Lifecycle &Life;
    HttpClient &Client;
    QString ExecutableDir;
    QStringList Arguments;
    FolderLock Running; // held for the whole run
    LauncherSettings Settings;
    ModCatalogue Mods;
    GameLaunch Game;
    ConfigFixups Fixups;
    ServerSelection Servers;
    HttpTransfer Transfer;
    UpdateActions Actions;
    SelfUpdate Handoff;
    UpdatePass Pass;
    std::unique_ptr<LinkRegistration> Desktop;
};

} // namespace vrx
