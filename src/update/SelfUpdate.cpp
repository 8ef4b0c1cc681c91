#include "update/SelfUpdate.h"

#include "core/GameArgs.h"
#include "core/LauncherState.h"
#include "core/LauncherView.h"
#include "core/Lifecycle.h"
#include "platform/Folder.h"
#include "platform/LauncherReplacement.h"
#include "update/OwnFiles.h"

namespace vrx {

QStringList RestartArguments(const QString &gameArgs) {
    return GameArgWords(gameArgs) << QStringLiteral("+selfupd");
}

SelfUpdate::SelfUpdate(LauncherState &state, LauncherView &view, Lifecycle &lifecycle)
    : State(state), View(view), Life(lifecycle) {}

bool SelfUpdate::LauchUpdate(const std::function<void()> &whileSwapped) {
    View.AddMsg(QStringLiteral("Lancher update begin"));
    LauncherReplacement replacement(State.AppDir, DecodedName(OwnFiles::LauncherName),
                                    DecodedName(OwnFiles::StagedName),
                                    RestartArguments(State.GameArgs));
    if (const auto problem = replacement.Swap()) {
        View.AddMsg(QStringLiteral("Error: ") + *problem);
        return false;
    }
    if (whileSwapped) {
        try {
            whileSwapped();
        } catch (...) {
            replacement.Undo();
            throw;
        }
    }
    if (const auto problem = replacement.Start()) {
        // The new build does not start: the old one goes back, so the player still has one.
        replacement.Undo();
        View.AddMsg(QStringLiteral("Error: ") + *problem);
        return false;
    }
    replacement.Finish();
    Life.RequestEnd();
    return true;
}

bool SelfUpdate::ResumeInterrupted(bool selfUpdated) {
    if (selfUpdated ||
        !LauncherReplacement::ResumeInterrupted(State.AppDir, DecodedName(OwnFiles::StagedName))) {
        return false;
    }
    View.AddMsg(QStringLiteral("Lancher update begin"));
    Life.RequestEnd();
    return true;
}

} // namespace vrx
