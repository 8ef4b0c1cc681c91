#include "app/Launcher.h"

#include "app/CommandLine.h"
#include "app/LauncherView.h"
#include "core/LauncherError.h"
#include "core/Lifecycle.h"
#include "game/GameLaunch.h"
#include "net/HttpClient.h"
#include "platform/PathDelim.h"
#include "update/Leftovers.h"

#include <exception>

namespace vrx {

Launcher::Launcher(LauncherState &state, LauncherView &view, Lifecycle &lifecycle,
                   HttpClient &client, const QString &appDir, QStringList arguments,
                   BuildDefaults defaults)
    : State(state), View(view), Reports(view, Stop), Life(lifecycle), Client(client),
      ExecutableDir(appDir), Arguments(std::move(arguments)), AllowUnsigned(defaults.AllowUnsigned),
      Settings(appDir, std::move(defaults)),
      Mods(state, Reports, Settings, [&view] { view.ProcessPendingEvents(); }),
      Fixups(appDir, Reports), Transfer(IncludeTrailingDelim(appDir), Reports, client),
      Actions(Reports, Transfer, IncludeTrailingDelim(appDir), &Stop),
      Handoff(state, Reports, Settings),
      Pass(state, Reports, Settings, Transfer, Actions, Handoff, Stop),
      Verify(state, Reports, Settings, Transfer, Stop) {}

void Launcher::AutoStart() {
    if (State.AutoStartReady && View.AutostartChecked()) {
        StartGame();
    }
}

void Launcher::StartGame() {
    // Worked out on a copy: a start that fails leaves the player free to press the button
    // again, and the mod switch must not then be appended a second time.
    const GameCommand command = GameCommandFor(State);
    if (const Status started = vrx::StartGame(State.AppDir, command); !started) {
        View.AddMsg(QStringLiteral("Error: Game start failed. (") + started.Error() + u')');
        View.EnableButton();
        return;
    }
    State.GameArgs = command.Args;
    State.GameExe = command.Exe;
    EndRun();
}

void Launcher::Exit() {
    if (Life.IsStarting()) {
        // Nothing of the update (or of a verify) is worth the player's wait once they close the
        // launcher: the transfers end now and keep what they wrote, and the pass stops at its next
        // step.
        Stop.Request();
        Client.StopAll();
    }
    EndRun();
}

void Launcher::RecordTidyEndOnExit() {
    // A partial kept for the next attempt is looked for at the next start, once a later
    // section is recorded. Another launcher working in the folder now may yet leave something.
    if (!LookedForLeftovers || Transfer.KeptPartials() ||
        Running.TryTake(State.AppDir) != FolderLock::Attempt::Taken) {
        return;
    }
    RecordTidyEnd(State.AppDir);
    Running.Unlock();
}

void Launcher::EndRun() {
    // From here on a new start runs by itself: this launcher would take its link and then end.
    if (Channel) {
        Channel->Close();
    }
    Life.RequestEnd();
}

bool Launcher::TakeHandedOver(const QStringList &arguments) {
    if (Life.IsEndRequested()) {
        return false;
    }
    // The arguments count as they would for the start they came with, by the same rules: a
    // sender gets no further on the game's command line than that start would have.
    const CommandLine given = ParseCommandLine(arguments);
    for (const QString &link : given.RefusedLinks) {
        View.AddMsg(RefusedLinkMessage(link));
    }
    State.GameArgs = given.GameArgs;
    State.GameSwitchGiven = given.GameSwitchGiven;
    View.SetCaption(QStringLiteral("VRX Launcher ") + State.GameArgs);
    View.RaiseWindow();
    StartHandedOver = true;
    if (!Life.IsStarting() && UpToDate) {
        // That start would have found nothing to update and started the game a second later.
        State.AutoStartReady = true;
        View.ArmTimer();
    }
    return true;
}

void Launcher::SetAutostart(bool checked) {
    // A failed write leaves the check mark flipped and the setting as it was; the player
    // sees the error box and no log line.
    try {
        Settings.WriteAutoStart(checked);
        View.AddMsg(checked ? QStringLiteral("Autostart Enabled.")
                            : QStringLiteral("Autostart Disabled."));
    } catch (const LauncherError &error) {
        View.ShowError(error.Message);
    }
}

void Launcher::ChooseMod(int index) {
    View.CheckModItem(index);
    try {
        Mods.Choose(index);
    } catch (const LauncherError &error) {
        View.ShowError(error.Message);
    }
}

void Launcher::ShowModMenu(const ModMenu &menu) {
    for (const QString &caption : menu.Captions) {
        View.AddModItem(caption);
    }
    if (menu.Checked) {
        View.CheckModItem(*menu.Checked);
    }
}

void Launcher::ShowIfMissing(const Status &fixup) {
    if (!fixup) {
        View.ShowMessage(fixup.Error());
    }
}

void Launcher::FinishPass(const PassOutcome &outcome, bool selfUpdated) {
    switch (outcome.End) {
    case PassEnd::HandedOff:
        LookedForLeftovers = false; // the new launcher, started already, writes on
        EndRun();
        return;
    case PassEnd::Stopped:
        return;
    case PassEnd::BadLastVer:
        View.EnableButton();
        return;
    case PassEnd::NoManifest:
        break;
    case PassEnd::Completed:
        UpToDate = !outcome.Failed;
        // The start after a self-update never starts the game by itself; a start handed over
        // meanwhile would have, once this one had brought the folder up to date.
        State.AutoStartReady =
            (!outcome.UpdatesFound && !selfUpdated) || (StartHandedOver && UpToDate);
        break;
    }
    View.EnableButton();
    View.ArmTimer();
}

bool Launcher::RunVerify() {
    try {
        const VerifyOutcome outcome = Verify.Run();
        if (outcome.What == VerifyOutcome::End::Verified && outcome.NotRepaired > 0) {
            View.EnableButton();
            return false;
        }
    } catch (const LauncherError &error) {
        // A manifest that is not well-formed XML: the verify ends, the launcher goes on.
        View.AddMsg(QStringLiteral("Error: Game files not verified. (") + error.Message + u')');
    }
    return true;
}

void Launcher::VerifyGameFiles() {
    if (Life.IsStarting() || Life.IsEndRequested()) {
        return; // the update is running, or a verify already is
    }
    // Until it is over, the player's Exit stops it as it stops the update, and takes effect
    // once it has unwound.
    Life.BeginWork();
    View.EnableVerify(false);
    if (Running.TryTake(State.AppDir) == FolderLock::Attempt::Busy) {
        View.AddMsg(QStringLiteral(
            "Another launcher is updating this game folder: game files not verified."));
    } else {
        if (State.UpdateHost.isEmpty()) {
            const ServerChoice server =
                Servers.SelectServer(Settings.ReadPrimaryHost(), Settings.ReadFallbackHost());
            if (server.Host) {
                State.UpdateHost = *server.Host;
                Transfer.SetServer({State.UpdateHost, State.UpdatePath});
            } else if (!Stop.IsRequested()) {
                View.AddMsg(QStringLiteral("Error: Update server not available."));
            }
        }
        if (!State.UpdateHost.isEmpty() && !Stop.IsRequested()) {
            RunVerify();
        }
        Running.Unlock();
    }
    if (!Life.IsEndRequested()) {
        View.EnableVerify(true);
    }
    Life.EndWork();
}

void Launcher::RegisterWithDesktop() {
    // Links and the menu work without the launcher's help once registered; a desktop that
    // cannot be told is worth a line in the log, never a stop.
    if (Desktop) {
        if (const Status registered = Desktop->Register(); !registered) {
            View.AddMsg(QStringLiteral("Error: Desktop registration failed. (") +
                        registered.Error() + u')');
        }
    }
}

void Launcher::PlayerClickedWindow() {
    State.AutoStartReady = false;
}

} // namespace vrx
