#pragma once

#include "app/WindowReport.h"
#include "core/LauncherState.h"
#include "core/WorkStop.h"
#include "download/HttpTransfer.h"
#include "game/ConfigFixups.h"
#include "game/GameLaunch.h"
#include "game/ModCatalogue.h"
#include "net/LauncherChannel.h"
#include "net/ServerSelection.h"
#include "platform/FolderLock.h"
#include "platform/LinkRegistration.h"
#include "settings/LauncherSettings.h"
#include "update/GameVerify.h"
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

// Owns the launcher's collaborators for one run and turns the window's events into calls. It
// alone drives the window: the work below reports lines and progress and returns what it came
// to, and this decides from that the button, the timer, the boxes and the end.
class Launcher {
public:
    Launcher(LauncherState &state, LauncherView &view, Lifecycle &lifecycle, HttpClient &client,
             const QString &appDir, QStringList arguments, BuildDefaults defaults);

    // The start-up sequence. An error it does not handle itself ends it in the error box.
    void RunStartup();

    // Lets the start-up sequence register the launcher as the user's link handler. Left out,
    // as in tests that run the sequence in their own process, the system is not touched.
    void SetDesktopRegistration(std::unique_ptr<LinkRegistration> registration) {
        Desktop = std::move(registration);
    }
    // Lets the start-up sequence meet the other launchers of this game folder: it hands its
    // arguments to one that runs, or takes the arguments of later starts. Left out, every start
    // runs by itself.
    void SetChannel(std::unique_ptr<LauncherChannel> channel) { Channel = std::move(channel); }

    // The player's commands and the autostart timer, after (or, while a transfer waits,
    // during) the start-up sequence; the window maps its events to them.
    void StartGame();
    void AutoStart();                // the timer fired
    void SetAutostart(bool checked); // the check mark has flipped already
    void ChooseMod(int index);       // the item at that position of the Mods menu
    void PlayerClickedWindow();      // on the window or in the log
    // "Verify game files", once the start-up sequence has returned: checks the installed
    // release against its inventory and fetches what is damaged or missing.
    void VerifyGameFiles();
    // Exit or the close box. During the start-up sequence the update stops where it is and the
    // launcher ends once the sequence has unwound.
    void Exit();
    // A later start's arguments, handed over to this launcher; false when it is ending.
    bool TakeHandedOver(const QStringList &arguments);
    // Once the window is gone and nothing more is written: records a tidy end in the game
    // folder when this run left nothing behind, so the next start need not walk it.
    void RecordTidyEndOnExit();

private:
    void RunStartupSteps();
    void StartupStopped(const QString &reason);
    void FixWhatCanBeWritten();
    // True when another launcher runs here and took this start's arguments.
    bool HandedToRunningLauncher(bool selfUpdated);
    void EndRun();
    bool ChooseGameExe();
    void RegisterWithDesktop();
    void WaitForFolder(bool selfUpdated);
    void ShowModMenu(const ModMenu &menu);
    void ShowIfMissing(const Status &fixup);
    void FinishPass(const PassOutcome &outcome, bool selfUpdated);
    // The verify itself, with the game folder held and the update host chosen; false when it
    // left files damaged.
    bool RunVerify();

    LauncherState &State;
    LauncherView &View;
    WorkStop Stop;
    WindowReport Reports;
    Lifecycle &Life;
    HttpClient &Client;
    QString ExecutableDir;
    QStringList Arguments;
    bool AllowUnsigned;
    FolderLock Running; // held from before the first write to the end of the pass
    LauncherSettings Settings;
    ModCatalogue Mods;
    ConfigFixups Fixups;
    ServerSelection Servers;
    HttpTransfer Transfer;
    UpdateActions Actions;
    SelfUpdate Handoff;
    UpdatePass Pass;
    GameVerify Verify;
    std::unique_ptr<LinkRegistration> Desktop;
    std::unique_ptr<LauncherChannel> Channel;
    // A start was handed over: as that start would have, this one starts the game by itself
    // once the folder is up to date.
    bool StartHandedOver = false;
    // The pass found the folder up to date (or brought it there) without a failure.
    bool UpToDate = false;
    // This run looked for what earlier ones left (or was told by a tidy end that nothing
    // was) and kept the folder to itself: only such a run may record a tidy end.
    bool LookedForLeftovers = false;
};

} // namespace vrx
