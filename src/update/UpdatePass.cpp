#include "update/UpdatePass.h"

#include "core/Convert.h"
#include "core/LauncherError.h"
#include "core/LauncherState.h"
#include "core/Report.h"
#include "core/WorkStop.h"
#include "download/HttpTransfer.h"
#include "manifest/ManifestReader.h"
#include "platform/PathEntry.h"
#include "settings/IniFile.h"
#include "settings/LauncherSettings.h"
#include "update/SelfUpdate.h"
#include "update/UpdateActions.h"

namespace vrx {

namespace {

const QString ZelkoraName = QStringLiteral("Zelkora");

qint32 SectionNumber(const ManifestSections &reader) {
    return StrToInt(reader.SectionAttribute(QStringLiteral("ver")));
}

} // namespace

SpecialMod SpecialModLookup(const TModInfos &mods) {
    for (int index = 0; index < mods.size(); ++index) {
        if (mods.at(index).Name == ZelkoraName) {
            return {index, mods.at(index).Update};
        }
    }
    return {};
}

UpdatePass::UpdatePass(const LauncherState &state, Report &reports, LauncherSettings &settings,
                       HttpTransfer &transfer, UpdateActions &actions, SelfUpdate &handoff,
                       const WorkStop &stop)
    : State(state), Reports(reports), Settings(settings), Transfer(transfer), Actions(actions),
      Handoff(handoff), Stop(stop) {}

PassOutcome UpdatePass::Run(const SpecialMod &mod) {
    const std::optional<Manifest> manifest = Transfer.GetXML();
    if (Stop.IsRequested()) {
        return {PassEnd::Stopped};
    }
    if (!manifest) {
        Reports.LogLine(QStringLiteral("Error: Update failed!"));
        return {PassEnd::NoManifest, false};
    }
    const Result<qint32> &lastVer = manifest->LastVer();
    if (!lastVer) {
        Reports.LogLine(QStringLiteral("Error: (") + lastVer.Error() + QLatin1Char(')'));
        return {PassEnd::BadLastVer, false};
    }

    bool updatesFound = false;
    bool failed = false;
    if (*lastVer > State.LocalVersion) {
        updatesFound = true;
        const GameLoopEnd end = RunGameLoop(*manifest);
        if (end == GameLoopEnd::HandedOff) {
            return {PassEnd::HandedOff, true};
        }
        if (end == GameLoopEnd::Stopped) {
            return {PassEnd::Stopped, true, true};
        }
        failed = end == GameLoopEnd::Failed;
    }
    if (mod.Index != 0) {
        const ModLoopEnd modEnd = RunModLoop(*manifest, mod, failed);
        if (Stop.IsRequested()) {
            return {PassEnd::Stopped, true, true};
        }
        updatesFound = updatesFound || modEnd.Found;
        failed = modEnd.Failed;
    }
    if (!updatesFound) {
        Reports.LogLine(QStringLiteral("Updates not found."));
    }
    RemoveStrayManifest();
    return {PassEnd::Completed, updatesFound, failed};
}

UpdatePass::GameLoopEnd UpdatePass::RunGameLoop(const Manifest &manifest) {
    Reports.LogLine(QStringLiteral("Updates found! Download..."));

    // Only ever move the recorded number forward: a manifest whose sections are not in
    // ascending order must not leave the settings below what is installed, or every
    // later start would apply the same updates again.
    qint32 recorded = State.LocalVersion;
    ManifestSections reader = manifest.Sections();
    bool failed = false;
    while (!failed && reader.NextSection()) {
        if (reader.SectionName() != QLatin1String("files")) {
            continue;
        }
        const qint32 ver = SectionNumber(reader);
        SectionOutcome section;
        if (ver > State.LocalVersion) {
            section = Actions.StartUpdate(reader, State.AppDir);
        }
        if (section.Stopped) {
            return GameLoopEnd::Stopped; // its number is not recorded: it is applied again
        }
        failed = section.Failed;
        if (failed) {
            continue; // a launcher the failed section brought goes with it
        }
        if (!section.Launcher) {
            if (ver > recorded) {
                Settings.WriteUpdate(ver);
                recorded = ver;
            }
            continue;
        }
        if (Stop.IsRequested()) {
            // The player closed the launcher: no new one is started in its place. The staged
            // file goes with the section, whose number waits for the next start.
            return GameLoopEnd::Stopped;
        }
        // The new launcher records the number itself once it runs in the launcher's place: a
        // swap that did not happen leaves it unrecorded, and the launcher is fetched again.
        if (const Status intact = section.Launcher->StillIntact(); !intact) {
            Reports.LogLine(QStringLiteral("Error: Launcher signature check failed. (") +
                            intact.Error() + u')');
        } else {
            switch (Handoff.HandOff(ver, *section.Launcher)) {
            case SelfUpdate::Outcome::HandedOff:
                section.Launcher->Release();
                return GameLoopEnd::HandedOff;
            case SelfUpdate::Outcome::Deferred:
                // Kept for the next start, which hands it off; later sections wait until then.
                section.Launcher->Release();
                break;
            case SelfUpdate::Outcome::Failed:
                break;
            }
        }
        failed = true;
        Reports.StepFailed();
    }
    if (!failed) {
        Reports.LogLine(QStringLiteral("VRX sucessful updated!"));
    }
    return failed ? GameLoopEnd::Failed : GameLoopEnd::Completed;
}

UpdatePass::ModLoopEnd UpdatePass::RunModLoop(const Manifest &manifest, const SpecialMod &mod,
                                              bool failedBefore) {
    const TModInfo info = State.ModInfos.at(mod.Index);
    IniFile description(info.Path + QStringLiteral("Mod.nfo"));
    qint32 recorded = mod.Version;
    ModLoopEnd end{false, failedBefore};
    ManifestSections reader = manifest.Sections();
    while (!Stop.IsRequested() && reader.NextSection()) {
        if (reader.SectionName() != QLatin1String("zelmod")) {
            continue;
        }
        const qint32 ver = SectionNumber(reader);
        if (ver <= mod.Version) {
            continue;
        }
        end.Found = true;
        const SectionOutcome section = Actions.StartUpdate(reader, info.Path);
        if (section.Stopped) {
            break;
        }
        if (section.Failed) {
            end.Failed = true;
        }
        if (!end.Failed) {
            // As for the game's number: never record a step below one already recorded.
            if (ver > recorded) {
                description.WriteInteger(QStringLiteral("MOD_INFO"), QStringLiteral("update"), ver);
                recorded = ver;
            }
            Reports.LogLine(QStringLiteral("Zelkora mod sucessful updated!"));
        }
    }
    return end;
}

void UpdatePass::RemoveStrayManifest() {
    const QString stray = State.AppDir + QStringLiteral("vrxupdate.xml");
    if (LookupPath(stray).Exists()) {
        RemoveFileAt(stray);
    }
}

} // namespace vrx
