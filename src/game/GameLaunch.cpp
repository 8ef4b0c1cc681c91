#include "game/GameLaunch.h"

#include "core/GameArgs.h"
#include "core/LauncherState.h"
#include "core/LauncherView.h"
#include "core/Lifecycle.h"
#include "platform/PathDelim.h"
#include "platform/Process.h"

namespace vrx {

GameLaunch::GameLaunch(LauncherState &state, LauncherView &view, Lifecycle &lifecycle)
    : State(state), View(view), Life(lifecycle) {}

void GameLaunch::Button1Click() {
    // Worked out on copies: a start that fails leaves the player free to press the button
    // again, and the mod switch must not then be appended a second time.
    QString gameArgs = State.GameArgs;
    QString gameExe = State.GameExe;

    const QString &folder = State.CurrentMod.Folder;
    if (!State.GameSwitchGiven && !folder.isEmpty() && folder != QLatin1String("VRX")) {
        gameArgs += QStringLiteral(" +game Mods") + PathDelim + folder;
        if (!State.CurrentMod.ModExe.isEmpty()) {
            gameExe = State.CurrentMod.ModExe;
        }
    }

    // No shell in between: the words go to the game as they are, and a folder with
    // blanks in its name needs no quoting.
    const std::optional<QString> failure =
        StartDetached(State.AppDir + gameExe, GameArgWords(gameArgs), State.AppDir);
    if (failure) {
        View.AddMsg(QStringLiteral("Error: Game start failed. (") + *failure + u')');
        View.EnableButton();
        return;
    }

    State.GameArgs = gameArgs;
    State.GameExe = gameExe;
    Life.RequestEnd();
}

} // namespace vrx
