#include "app/Launcher.h"

#include "core/LauncherError.h"
#include "core/LauncherView.h"
#include "net/HttpClient.h"
#include "platform/PathDelim.h"

#include <exception>

namespace vrx {

Launcher::Launcher(LauncherState &state, LauncherView &view, Lifecycle &lifecycle,
                   HttpClient &client, const QString &appDir, QStringList arguments)
    : State(state), View(view), Life(lifecycle), Client(client), ExecutableDir(appDir),
      Arguments(std::move(arguments)), Settings(appDir), Mods(state, view, Settings),
      Game(state, view, lifecycle), Fixups(appDir, view), Servers(state, view),
      Transfer(state, view, client), Actions(view, Transfer, IncludeTrailingDelim(appDir)),
      Handoff(state, view, lifecycle), Pass(state, view, Settings, Transfer, Actions, Handoff) {}

void Launcher::Button1Click() {
    Game.Button1Click();
}

void Launcher::Timer1Timer() {
    if (State.AutoStartReady && View.AutostartChecked()) {
        Game.Button1Click();
    }
}

void Launcher::Autostart1Click(bool checked) {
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

void Launcher::ModClick(int index) {
    try {
        Mods.ModClick(index);
    } catch (const LauncherError &error) {
        View.ShowError(error.Message);
    }
}

void Launcher::RegisterWithDesktop() {
    // Links and the menu work without the launcher's help once registered; a desktop that
    // cannot be told is worth a line in the log, never a stop.
    if (Desktop) {
        if (const auto failure = Desktop->Register()) {
            View.AddMsg(QStringLiteral("Error: Desktop registration failed. (") + *failure + u')');
        }
    }
}

void Launcher::FormClick() {
    State.AutoStartReady = false;
}

void Launcher::Memo1Click() {
    State.AutoStartReady = false;
}

} // namespace vrx
