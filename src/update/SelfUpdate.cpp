#include "update/SelfUpdate.h"

#include "core/GameArgs.h"
#include "core/LauncherState.h"
#include "core/Report.h"
#include "download/StagedLauncher.h"
#include "platform/Folder.h"
#include "platform/LauncherReplacement.h"
#include "platform/ReadOnlyFile.h"
#include "settings/LauncherSettings.h"
#include "trust/PublicKey.h"
#include "update/HandoffRecord.h"
#include "update/OwnFiles.h"

namespace vrx {

namespace {

const QString RestartSwitch = QStringLiteral("+selfupd");

// The launcher's file holds the bytes the record names: the swap happened.
bool IsInPlace(const Folder &app, const HandoffRecord &record) {
    const ReadOnlyFile file(app, OwnFiles::LauncherName);
    if (!file.IsOpen()) {
        return false;
    }
    const Result<QByteArray> digest = DigestOfLauncher(file, {}, std::nullopt);
    return digest && *digest == record.Sha256;
}

// The staged launcher is still what the record's check data vouch for: the digest always, and
// the signature whenever this launcher requires one.
Status CheckStaged(const Folder &app, const HandoffRecord &record, const UpdateTrust &trust) {
    std::optional<PublicKey> key;
    if (trust.RequiresSignatures()) {
        if (!trust.Key()) {
            return Failure{trust.Key().Error()};
        }
        key = *trust.Key();
    }
    int error = 0;
    const ReadOnlyFile file(app, OwnFiles::StagedName, &error);
    if (!file.IsOpen()) {
        return Failure{QStringLiteral("cannot be read")};
    }
    const Result<QByteArray> digest = DigestOfLauncher(file, record.Signature, key);
    if (!digest) {
        return Failure{digest.Error()};
    }
    if (*digest != record.Sha256) {
        return Failure{QStringLiteral("it changed since it was checked")};
    }
    return {};
}

void RemoveStaged(const Folder &app) {
    app.RemoveFile(OwnFiles::StagedName);
    HandoffRecord::Remove(app);
}

// Leaves the record, then swaps and starts; on failure nothing of the hand-off is left to be
// taken up later but the staged file itself.
Status Replace(const QString &appDir, const Folder &app, const HandoffRecord &record) {
    if (!app.IsOpen()) {
        return Failure{QStringLiteral("cannot open %1").arg(appDir)};
    }
    if (const Status written = record.Write(app); !written) {
        return Failure{QStringLiteral("cannot write %1 (%2)")
                           .arg(appDir + DecodedName(OwnNames::Handoff), written.Error())};
    }
    LauncherReplacement replacement(appDir, DecodedName(OwnFiles::LauncherName),
                                    DecodedName(OwnFiles::StagedName), {RestartSwitch});
    if (const Status swapped = replacement.Swap(); !swapped) {
        HandoffRecord::Remove(app);
        return swapped;
    }
    if (const Status started = replacement.Start(); !started) {
        // The new build does not start: the old one goes back, so the player still has one.
        replacement.Undo();
        HandoffRecord::Remove(app);
        return started;
    }
    replacement.Finish();
    return {};
}

} // namespace

SelfUpdate::SelfUpdate(const LauncherState &state, Report &reports, LauncherSettings &settings)
    : State(state), Reports(reports), Settings(settings) {}

SelfUpdate::Outcome SelfUpdate::HandOff(qint32 section, const StagedLauncher &launcher) {
    const HandoffRecord record{section, launcher.Digest(), launcher.Signature(),
                               GameArgWords(State.GameArgs)};
    const Folder app = Folder::Open(State.AppDir);
    if (Waiting) {
        // The launcher's file was still in use moments ago: starting the script again would
        // only bring this launcher back. The next start takes this one up; it has been said.
        const Status written = app.IsOpen() ? record.Write(app)
                                            : Status(Failure{QStringLiteral("cannot open folder")});
        if (written) {
            return Outcome::Deferred;
        }
        Reports.LogLine(QStringLiteral("Error: cannot write %1 (%2)")
                            .arg(State.AppDir + DecodedName(OwnNames::Handoff), written.Error()));
        return Outcome::Failed;
    }
    Reports.LogLine(QStringLiteral("Lancher update begin"));
    if (const Status replaced = Replace(State.AppDir, app, record); !replaced) {
        Reports.LogLine(QStringLiteral("Error: ") + replaced.Error());
        return Outcome::Failed;
    }
    return Outcome::HandedOff;
}

EarlierHandoff SelfUpdate::TakeUp(bool selfUpdated, const UpdateTrust &trust) {
    using Kind = EarlierHandoff::Kind;
    const Folder app = Folder::Open(State.AppDir);
    if (!app.IsOpen()) {
        return {};
    }
    const std::optional<HandoffRecord> record = HandoffRecord::Read(app);
    if (!record) {
        HandoffRecord::Remove(app); // whatever lies there, it vouches for nothing
        return {};
    }
    const std::optional<QStringList> words =
        selfUpdated ? std::optional<QStringList>(record->Words) : std::nullopt;

    if (!app.Lookup(OwnFiles::StagedName).IsFile()) {
        HandoffRecord::Remove(app);
        if (IsInPlace(app, *record)) {
            // Never below a number recorded since.
            if (record->Section > Settings.ReadUpdate()) {
                Settings.WriteUpdate(record->Section);
            }
            return {Kind::Completed, words, {}};
        }
        // Gone, and not in the launcher's place either: the next pass fetches it again.
        return {Kind::Dropped, words,
                selfUpdated ? QStringLiteral("Error: Launcher update failed. (the new launcher "
                                             "is not in place)")
                            : QString()};
    }

    if (selfUpdated) {
        // The script could not move the staged file and started the launcher in place.
        Waiting = true;
        return {Kind::Waiting, words,
                QStringLiteral("Error: Launcher update not completed: %1 is still in use, most "
                               "likely by another launcher from this folder. The new launcher "
                               "takes its place at the next start.")
                    .arg(DecodedName(OwnFiles::LauncherName))};
    }

    if (const Status intact = CheckStaged(app, *record, trust); !intact) {
        RemoveStaged(app);
        return {Kind::Dropped, std::nullopt,
                QStringLiteral("Error: Launcher update not completed: the new launcher no longer "
                               "passes its check (%1) and was removed.")
                    .arg(intact.Error())};
    }
    // A hand-off cut short: this run's own arguments go with it.
    HandoffRecord again = *record;
    again.Words = GameArgWords(State.GameArgs);
    Reports.LogLine(QStringLiteral("Lancher update begin"));
    if (const Status replaced = Replace(State.AppDir, app, again); !replaced) {
        RemoveStaged(app);
        Reports.LogLine(QStringLiteral("Error: ") + replaced.Error());
        return {Kind::Dropped, std::nullopt, {}};
    }
    return {Kind::CarriedOn, std::nullopt, {}};
}

} // namespace vrx
