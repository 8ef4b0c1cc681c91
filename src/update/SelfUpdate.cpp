#include "update/SelfUpdate.h"

#include "core/GameArgs.h"
#include "core/LauncherState.h"
#include "core/Report.h"
#include "platform/Folder.h"
#include "platform/LauncherReplacement.h"
#include "update/OwnFiles.h"

namespace vrx {

QStringList RestartArguments(const QString &gameArgs) {
    return GameArgWords(gameArgs) << QStringLiteral("+selfupd");
}

SelfUpdate::SelfUpdate(const LauncherState &state, Report &reports)
    : State(state), Reports(reports) {}

bool SelfUpdate::HandOff(const std::function<void()> &whileSwapped) {
    Reports.LogLine(QStringLiteral("Lancher update begin"));
    LauncherReplacement replacement(State.AppDir, DecodedName(OwnFiles::LauncherName),
                                    DecodedName(OwnFiles::StagedName),
                                    RestartArguments(State.GameArgs));
    if (const Status swapped = replacement.Swap(); !swapped) {
        Reports.LogLine(QStringLiteral("Error: ") + swapped.Error());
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
    if (const Status started = replacement.Start(); !started) {
        // The new build does not start: the old one goes back, so the player still has one.
        replacement.Undo();
        Reports.LogLine(QStringLiteral("Error: ") + started.Error());
        return false;
    }
    replacement.Finish();
    return true;
}

bool SelfUpdate::ResumeInterrupted(bool selfUpdated) {
    if (selfUpdated ||
        !LauncherReplacement::ResumeInterrupted(State.AppDir, DecodedName(OwnFiles::StagedName))) {
        return false;
    }
    Reports.LogLine(QStringLiteral("Lancher update begin"));
    return true;
}

} // namespace vrx
