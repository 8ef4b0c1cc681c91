#include "update/UpdatePass.h"

#include "core/Convert.h"
#include "core/LauncherError.h"
#include "core/LauncherState.h"
#include "core/LauncherView.h"
#include "settings/IniFile.h"
#include "settings/LauncherSettings.h"
#include "update/HttpTransfer.h"
#include "update/ManifestReader.h"
#include "update/SelfUpdate.h"
#include "update/UpdateActions.h"

#include <QFile>
#include <QFileInfo>

namespace vrx {

namespace {

const QString ZelkoraName = QStringLiteral("Zelkora");

qint32 SectionNumber(const ManifestReader &reader) {
    return StrToInt(reader.SectionAttribute(QStringLiteral("ver")));
}

// The text of the first child named "lastver"; empty when there is none.
QString LastVerText(const QByteArray &body) {
    ManifestReader reader(body);
    while (reader.NextSection()) {
        if (reader.SectionName() == QLatin1String("lastver")) {
            return reader.SectionText();
        }
    }
    return {};
}

} // namespace

UpdatePass::UpdatePass(LauncherState &state, LauncherView &view, LauncherSettings &settings,
                       HttpTransfer &transfer, UpdateActions &actions, SelfUpdate &handoff)
    : State(state), View(view), Settings(settings), Transfer(transfer), Actions(actions),
      Handoff(handoff) {}

void UpdatePass::SpecialModLookup() {
    for (int index = 0; index < State.ModInfos.size(); ++index) {
        if (State.ModInfos.at(index).Name == ZelkoraName) {
            State.ModIndex = index;
            State.ModVersion = State.ModInfos.at(index).Update;
            return;
        }
    }
}

void UpdatePass::Run(bool selfUpdated) {
    const std::optional<ManifestBody> manifest = Transfer.GetXML();
    if (!manifest) {
        View.AddMsg(QStringLiteral("Error: Update failed!"));
        View.EnableButton();
        View.ArmTimer();
        return;
    }

    qint32 lastVer = 0;
    try {
        lastVer = StrToInt(LastVerText(manifest->Body));
    } catch (const LauncherError &error) {
        View.AddMsg(QStringLiteral("Error: (") + error.Message + QLatin1Char(')'));
        View.EnableButton();
        return;
    }

    bool updatesFound = false;
    bool failed = false;
    if (lastVer > State.LocalVersion) {
        updatesFound = true;
        const GameLoopEnd end = RunGameLoop(*manifest);
        if (end == GameLoopEnd::HandedOff) {
            return;
        }
        failed = end == GameLoopEnd::Failed;
    }
    if (State.ModIndex != 0 && RunModLoop(*manifest, failed)) {
        updatesFound = true;
    }
    Finish(updatesFound, selfUpdated);
}

UpdatePass::GameLoopEnd UpdatePass::RunGameLoop(const ManifestBody &manifest) {
    View.AddMsg(QStringLiteral("Updates found! Download..."));

    // Only ever move the recorded number forward: a manifest whose sections are not in
    // ascending order must not leave the settings below what is installed, or every
    // later start would apply the same updates again.
    qint32 recorded = State.LocalVersion;
    ManifestReader reader(manifest.Body);
    bool failed = false;
    while (!failed && reader.NextSection()) {
        if (reader.SectionName() != QLatin1String("files")) {
            continue;
        }
        const qint32 ver = SectionNumber(reader);
        SectionOutcome section;
        if (ver > State.LocalVersion) {
            section = Actions.StartUpdate(reader, State.AppDir, manifest.Signed);
        }
        failed = section.Failed;
        const auto record = [&] {
            if (ver > recorded) {
                Settings.WriteUpdate(ver);
                recorded = ver;
            }
        };
        if (failed) {
            continue; // a launcher the failed section brought goes with it
        }
        if (!section.Launcher) {
            record();
            continue;
        }
        // The number is recorded once the new launcher is in place, so an interrupted hand-off
        // is retried at the next start instead of being lost.
        const qint32 before = recorded;
        if (const auto problem = section.Launcher->StillIntact()) {
            View.AddMsg(QStringLiteral("Error: Launcher signature check failed. (") + *problem +
                        u')');
        } else if (Handoff.LauchUpdate(record)) {
            section.Launcher->Release();
            return GameLoopEnd::HandedOff;
        }
        // The new launcher could not be put in place: the section counts as failed, and its
        // number is taken back so the next start fetches the launcher again.
        if (recorded != before) {
            Settings.WriteUpdate(before);
            recorded = before;
        }
        failed = true;
        View.EnableButton();
    }
    if (!failed) {
        View.AddMsg(QStringLiteral("VRX sucessful updated!"));
    }
    return failed ? GameLoopEnd::Failed : GameLoopEnd::Completed;
}

bool UpdatePass::RunModLoop(const ManifestBody &manifest, bool &failed) {
    const TModInfo mod = State.ModInfos.at(State.ModIndex);
    IniFile description(mod.Path + QStringLiteral("Mod.nfo"));
    qint32 recorded = State.ModVersion;
    bool found = false;
    ManifestReader reader(manifest.Body);
    while (reader.NextSection()) {
        if (reader.SectionName() != QLatin1String("zelmod")) {
            continue;
        }
        const qint32 ver = SectionNumber(reader);
        if (ver <= State.ModVersion) {
            continue;
        }
        found = true;
        if (Actions.StartUpdate(reader, mod.Path, manifest.Signed).Failed) {
            failed = true;
        }
        if (!failed) {
            // As for the game's number: never record a step below one already recorded.
            if (ver > recorded) {
                description.WriteInteger(QStringLiteral("MOD_INFO"), QStringLiteral("update"), ver);
                recorded = ver;
            }
            View.AddMsg(QStringLiteral("Zelkora mod sucessful updated!"));
        }
    }
    return found;
}

void UpdatePass::Finish(bool updatesFound, bool selfUpdated) {
    if (!updatesFound) {
        View.AddMsg(QStringLiteral("Updates not found."));
        State.AutoStartReady = true;
    }
    const QString stray = State.AppDir + QStringLiteral("vrxupdate.xml");
    if (QFileInfo::exists(stray)) {
        QFile::remove(stray);
    }
    // The start after a self-update never starts the game by itself.
    if (selfUpdated) {
        State.AutoStartReady = false;
    }
    View.EnableButton();
    View.ArmTimer();
}

} // namespace vrx
