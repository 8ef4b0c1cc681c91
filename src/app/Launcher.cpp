#include "app/Launcher.h"

#include "app/LauncherView.h"
#include "core/LauncherError.h"
#include "core/Lifecycle.h"
#include "game/GameLaunch.h"
#include "net/HttpClient.h"
#include "platform/PathDelim.h"

#include <exception>

namespace vrx {

Launcher::Launcher(LauncherState &state, LauncherView &view, Lifecycle &lifecycle,
                   HttpClient &client, const QString &appDir, QStringList arguments,
                   BuildDefaults defaults)
    : State(state), View(view), Reports(view), Life(lifecycle), Client(client),
      ExecutableDir(appDir), Arguments(std::move(arguments)), AllowUnsigned(defaults.AllowUnsigned),
      Settings(appDir, std::move(defaults)),
      Mods(state, Reports, Settings, [&view] { view.ProcessPendingEvents(); }),
      Fixups(appDir, Reports), Transfer(state, Reports, client),
      Actions(Reports, Transfer, IncludeTrailingDelim(appDir)), Handoff(state, Reports, Settings),
      Pass(state, Reports, Settings, Transfer, Actions, Handoff) {}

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
    Life.RequestEnd();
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
        Life.RequestEnd();
        return;
    case PassEnd::BadLastVer:
        View.EnableButton();
        return;
    case PassEnd::NoManifest:
        break;
    case PassEnd::Completed:
        // The start after a self-update never starts the game by itself.
        State.AutoStartReady = !outcome.UpdatesFound && !selfUpdated;
        break;
    }
    View.EnableButton();
    View.ArmTimer();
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
