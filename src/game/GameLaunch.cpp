#include "game/GameLaunch.h"

#include "core/GameArgs.h"
#include "core/LauncherState.h"
#include "platform/PathDelim.h"
#include "platform/Process.h"

namespace vrx {

GameCommand GameCommandFor(const LauncherState &state) {
    GameCommand command{state.GameExe, state.GameArgs};
    const QString &folder = state.CurrentMod.Folder;
    if (!state.GameSwitchGiven && !folder.isEmpty() && folder != QLatin1String("VRX")) {
        command.Args += QStringLiteral(" +game Mods") + PathDelim + folder;
        if (!state.CurrentMod.ModExe.isEmpty()) {
            command.Exe = state.CurrentMod.ModExe;
        }
    }
    return command;
}

Status StartGame(const QString &appDir, const GameCommand &command) {
    // No shell in between: the words go to the game as they are, and a folder with
    // blanks in its name needs no quoting.
    return StartDetached(appDir + command.Exe, GameArgWords(command.Args), appDir);
}

} // namespace vrx
