// The start-up sequence: everything the launcher does before it waits for the player.
#include "app/CommandLine.h"
#include "app/Launcher.h"
#include "app/LauncherView.h"
#include "core/LauncherError.h"
#include "core/Lifecycle.h"
#include "net/HttpClient.h"
#include "platform/PathDelim.h"
#include "platform/PathEntry.h"
#include "platform/RegularFile.h"
#include "platform/WritableFolder.h"
#include "update/Leftovers.h"

#include <QEventLoop>
#include <QTimer>

#include <exception>

namespace vrx {

namespace {

// How often a start waiting for the folder looks again; nothing is lost by a fraction of a second
// after a whole update pass.
constexpr int FolderRetryMs = 200;

void DeleteIfPresent(const QString &path) {
    // A leftover from an earlier run must never be mistaken for this run's file;
    // whether the removal works does not matter for the start.
    if (LookupPath(path).IsFile()) {
        RemoveFileAt(path);
    }
}

} // namespace

void Launcher::RunStartup() {
    try {
        RunStartupSteps();
    } catch (const LauncherError &error) {
        StartupStopped(error.Message);
    } catch (const std::exception &error) {
        StartupStopped(QString::fromLocal8Bit(error.what()));
    }
    // The pass is over (a hand-off has already put the new launcher in place): another start
    // waiting for this folder may go on while this one waits for the player.
    Running.Unlock();
    if (!Life.IsEndRequested()) {
        View.EnableVerify(true);
    }
}

void Launcher::WaitForFolder(bool selfUpdated) {
    const QString folder = State.AppDir;
    if (Running.TryTake(folder) != FolderLock::Attempt::Busy) {
        return; // taken, or a folder that cannot be locked at all: the start goes on
    }
    // Right after a hand-off the launcher that started this one is still ending: nothing
    // worth telling the player.
    if (!selfUpdated) {
        View.AddMsg(QStringLiteral(
            "Another launcher is updating this game folder. Waiting until it has finished..."));
    }
    // Looked at again and again rather than waited for in the system, which cannot be called
    // off: the player may close the window meanwhile.
    QEventLoop loop;
    QTimer again;
    again.setInterval(FolderRetryMs);
    QObject::connect(&again, &QTimer::timeout, &loop, [&] {
        if (Stop.IsRequested() || Running.TryTake(folder) != FolderLock::Attempt::Busy) {
            loop.quit();
        }
    });
    again.start();
    loop.exec();
}

bool Launcher::HandedToRunningLauncher(bool selfUpdated) {
    if (!Channel) {
        return false;
    }
    // The restart after a self-update is the one that goes on: it never hands over.
    switch (Channel->ClaimOrHandOver(Arguments, !selfUpdated)) {
    case LauncherChannel::Claim::HandedOver:
        return true;
    case LauncherChannel::Claim::Running:
        Channel->OnArguments(
            [this](const QStringList &arguments) { return TakeHandedOver(arguments); });
        return false;
    case LauncherChannel::Claim::Alone:
        break;
    }
    Channel.reset();
    return false;
}

void Launcher::StartupStopped(const QString &reason) {
    // The game itself may be fine: the player keeps the reason in the log and a usable Start
    // button, rather than a window that still reads "Checking for updates...".
    View.AddMsg(QStringLiteral("Error: Start-up stopped. (") + reason + u')');
    View.EnableButton();
    View.ShowError(reason);
}

void Launcher::FixWhatCanBeWritten() {
    // The player may still own a configuration file in a folder that is not the player's; what
    // cannot be written is named, and the game starts with it as it is.
    for (auto fixup : {&ConfigFixups::CheckName, &ConfigFixups::CheckAaa}) {
        try {
            ShowIfMissing((Fixups.*fixup)());
        } catch (const LauncherError &error) {
            View.AddMsg(QStringLiteral("Error: ") + error.Message);
        }
    }
}

bool Launcher::ChooseGameExe() {
    for (const char *candidate : {"VRX.exe", "Game.dat", "ENGINE.dat"}) {
        if (LookupPath(State.AppDir + QLatin1String(candidate)).IsFile()) {
            State.GameExe = QLatin1String(candidate);
            return true;
        }
    }
    return false;
}

void Launcher::RunStartupSteps() {
    State.UpdatePath = QStringLiteral("/files/update/");
    State.AppDir = IncludeTrailingDelim(ExecutableDir);
    CommandLine commandLine = ParseCommandLine(Arguments);
    State.GameArgs = commandLine.GameArgs;
    State.GameSwitchGiven = commandLine.GameSwitchGiven;
    // Before the window: while another launcher runs from this folder, the player keeps its
    // window, and this start's link goes there.
    if (HandedToRunningLauncher(commandLine.SelfUpdated)) {
        Life.RequestEnd();
        return;
    }

    View.ClearLog();
    for (const QString &link : commandLine.RefusedLinks) {
        View.AddMsg(RefusedLinkMessage(link));
    }
    ShowModMenu(Mods.FindMods());
    if (State.CurrentMod.Folder.isEmpty()) {
        View.CheckModItem(0);
    }
    State.AutoStartReady = false;
    View.SetAutostartChecked(Settings.ReadAutoStart());
    View.SetCaption(QStringLiteral("VRX Launcher ") + State.GameArgs);
    View.ShowWindow();

    // A folder this player cannot write to (installed by another user, under a system folder,
    // on a read-only disk) is played as it is: no update could be put in place, and no
    // launcher in it has anything to write that another would have to wait for.
    const Status writable = CheckWritableFolder(State.AppDir);
    // One launcher at a time writes in a game folder, from here to the end of its pass: two
    // would share partial files and undo each other's work.
    if (writable) {
        WaitForFolder(commandLine.SelfUpdated);
    }
    if (Stop.IsRequested()) {
        return;
    }
    // The key is read and decoded once; every check of the run holds to it.
    const UpdateTrust trust = UpdateTrust::FromKeyText(Settings.ReadUpdateKey(), AllowUnsigned);
    EarlierHandoff earlier;
    if (Running.IsHeld()) {
        // What the last hand-off left is taken up first: the staged launcher it leaves is a
        // leftover otherwise.
        earlier = Handoff.TakeUp(commandLine.SelfUpdated, trust);
        if (earlier.What == EarlierHandoff::Kind::CarriedOn) {
            EndRun();
            return;
        }
        RemoveLeftovers(State.AppDir, earlier.What == EarlierHandoff::Kind::Waiting);
        LookedForLeftovers = true;
    } else if (writable) {
        ForgetTidyEnd(State.AppDir);
    }
    if (earlier.Words) {
        // The arguments came beside the hand-off, in any script, not through its command line.
        commandLine = ParseCommandLine(*earlier.Words << QStringLiteral("+selfupd"));
        State.GameArgs = commandLine.GameArgs;
        State.GameSwitchGiven = commandLine.GameSwitchGiven;
        View.SetCaption(QStringLiteral("VRX Launcher ") + State.GameArgs);
    }
    // Read as if missing (the defaults), never opened: a FIFO there would hold the start.
    const QString settingsFile =
        State.AppDir + QStringLiteral("basevrx") + PathDelim + QStringLiteral("vrxsetup.ini");
    if (IsSpecialFile(settingsFile)) {
        View.AddMsg(QStringLiteral("Error: Not a regular file, left alone: ") + settingsFile);
    }

    DeleteIfPresent(State.AppDir + QStringLiteral("vrxupdate.xml"));
    DeleteIfPresent(State.AppDir + QStringLiteral("update.bat"));

    if (!ChooseGameExe()) {
        View.ShowMessage(QStringLiteral("Error: Game file not found!"));
        EndRun();
        return;
    }
    if (!LookupPath(State.AppDir + QStringLiteral("basevrx")).IsDirectory()) {
        View.ShowMessage(QStringLiteral("Error: BASEVRX not found!"));
        EndRun();
        return;
    }
    RegisterWithDesktop();

    const SpecialMod zelkora = SpecialModLookup(State.ModInfos);
    State.LocalVersion = Settings.ReadUpdate();

    View.AddMsg(QStringLiteral("Welcome to VRX 0.77."));
    // Only the launcher that now runs in the old one's place says so. Without a record the
    // hand-off was made by a build that recorded the section itself.
    const bool inPlace = earlier.What == EarlierHandoff::Kind::Completed ||
                         earlier.What == EarlierHandoff::Kind::None;
    if (commandLine.SelfUpdated && inPlace) {
        View.AddMsg(QStringLiteral("Launcher sucessful updated!"));
    }
    if (!earlier.Line.isEmpty()) {
        View.AddMsg(earlier.Line);
    }
    View.AddMsg(QStringLiteral("Checking for updates..."));
    if (!writable) {
        View.AddMsg(
            QStringLiteral("Error: Cannot write to the game folder, so it is not updated: ") +
            State.AppDir + QStringLiteral(" (") + writable.Error() + u')');
        FixWhatCanBeWritten();
        View.EnableButton();
        return;
    }

    ShowIfMissing(Fixups.CheckName());
    ShowIfMissing(Fixups.CheckAaa());

    Transfer.SetTrust(trust);
    Client.SetStallTimeout(Settings.ReadStallTimeout());
    const ServerChoice server =
        Servers.SelectServer(Settings.ReadPrimaryHost(), Settings.ReadFallbackHost());
    if (Stop.IsRequested()) {
        return;
    }
    if (!server.Host) {
        View.AddMsg(QStringLiteral("Error: Update server not available."));
        for (const QString &problem : server.Problems) {
            View.AddMsg(problem);
        }
        View.EnableButton();
        return;
    }
    State.UpdateHost = *server.Host;
    Transfer.SetServer({State.UpdateHost, State.UpdatePath});
    const PassOutcome pass = Pass.Run(zelkora);
    // Before the timer is armed: the game never starts while files are being repaired, nor by
    // itself with files left damaged.
    bool intact = true;
    if (commandLine.Verify && pass.End == PassEnd::Completed) {
        intact = RunVerify();
    } else if (commandLine.Verify && pass.End != PassEnd::Stopped &&
               pass.End != PassEnd::HandedOff) {
        View.AddMsg(QStringLiteral("Error: Game files not verified."));
    }
    FinishPass(pass, commandLine.SelfUpdated);
    if (!intact) {
        State.AutoStartReady = false;
    }
}

} // namespace vrx
