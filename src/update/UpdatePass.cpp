#include "update/UpdatePass.h"

#include "app/LauncherError.h"
#include "app/LauncherState.h"
#include "app/LauncherView.h"
#include "platform/Convert.h"
#include "settings/IniFile.h"
#include "settings/LauncherSettings.h"
#include "update/HttpTransfer.h"
#include "update/ManifestDocument.h"
#include "update/SelfUpdate.h"
#include "update/UpdateActions.h"

#include <QDomElement>
#include <QDomNodeList>
#include <QFile>
#include <QFileInfo>

namespace vrx {

namespace {

const QString ZelkoraName = QStringLiteral("Zelkora");

qint32 SectionNumber(const QDomNode &section) {
    return StrToInt(section.toElement().attribute(QStringLiteral("ver")));
}

} // namespace

UpdatePass::UpdatePass(LauncherState &state, LauncherView &view, LauncherSettings &settings,
                       HttpTransfer &transfer, ManifestDocument &document, UpdateActions &actions,
                       SelfUpdate &handoff)
    : State(state), View(view), Settings(settings), Transfer(transfer), Document(document),
      Actions(actions), Handoff(handoff) {}

void UpdatePass::SpecialModLookup() {
    for (int index = 0; index < State.ModInfos.size(); ++index) {
        if (State.ModInfos.at(index).Name == ZelkoraName) {
            State.ModIndex = index;
            State.ModVersion = State.ModInfos.at(index).Update;
            return;
        }
    }
}

void UpdatePass::Run() {
    Transfer.GetXML(Document);
    if (Document.Tag == 0) {
        View.AddMsg(QStringLiteral("Error: Update failed!"));
        View.EnableButton();
        View.ArmTimer();
        return;
    }

    const QDomElement root = Document.DocumentElement();
    // Sections keep their own references, so they stay readable after the document is
    // released by a failed download.
    const QDomNodeList children = root.childNodes();

    qint32 lastVer = 0;
    try {
        lastVer = StrToInt(ElementText(root.firstChildElement(QStringLiteral("lastver"))));
    } catch (const LauncherError &error) {
        View.AddMsg(QStringLiteral("Error: (") + error.Message + QLatin1Char(')'));
        Document.SetInactive();
        View.EnableButton();
        return;
    }

    if (lastVer > State.LocalVersion && !RunGameLoop(children)) {
        return; // handed off to the new launcher
    }
    if (State.ModIndex != 0) {
        RunModLoop(children);
    }
    Finish();
}

bool UpdatePass::RunGameLoop(const QDomNodeList &children) {
    State.UpdatesFound = true;
    View.AddMsg(QStringLiteral("Updates found! Download..."));

    // Only ever move the recorded number forward: a manifest whose sections are not in
    // ascending order must not leave the settings below what is installed, or every
    // later start would apply the same updates again.
    qint32 recorded = State.LocalVersion;
    const int count = children.size();
    for (int index = 0; index < count; ++index) {
        if (State.UpdateFailed) {
            break;
        }
        const QDomNode child = children.at(index);
        if (child.nodeName() == QLatin1String("files")) {
            const qint32 ver = SectionNumber(child);
            const qint32 before = recorded;
            if (ver > State.LocalVersion) {
                Actions.StartUpdate(child.childNodes(), State.AppDir);
            }
            if (!State.UpdateFailed && ver > recorded) {
                Settings.WriteUpdate(ver);
                recorded = ver;
            }
            if (State.SelfUpdatePending) {
                Document.SetInactive();
                if (Handoff.LauchUpdate()) {
                    return false;
                }
                // The new launcher could not be put in place. Take the section's number
                // back so the next start fetches the launcher again, and let the rest of
                // the pass run as after any failed update.
                if (recorded != before) {
                    Settings.WriteUpdate(before);
                    recorded = before;
                }
                State.UpdateFailed = true;
                View.EnableButton();
            }
        }
    }
    if (!State.UpdateFailed) {
        View.AddMsg(QStringLiteral("VRX sucessful updated!"));
    }
    return true;
}

void UpdatePass::RunModLoop(const QDomNodeList &children) {
    const TModInfo mod = State.ModInfos.at(State.ModIndex);
    IniFile description(mod.Path + QStringLiteral("Mod.nfo"));
    qint32 recorded = State.ModVersion;
    const int count = children.size();
    for (int index = 0; index < count; ++index) {
        const QDomNode child = children.at(index);
        if (child.nodeName() != QLatin1String("zelmod")) {
            continue;
        }
        const qint32 ver = SectionNumber(child);
        if (ver <= State.ModVersion) {
            continue;
        }
        State.UpdatesFound = true;
        Actions.StartUpdate(child.childNodes(), mod.Path);
        if (!State.UpdateFailed) {
            // As for the game's number: never record a step below one already recorded.
            if (ver > recorded) {
                description.WriteInteger(QStringLiteral("MOD_INFO"), QStringLiteral("update"), ver);
                recorded = ver;
            }
            View.AddMsg(QStringLiteral("Zelkora mod sucessful updated!"));
        }
    }
}

void UpdatePass::Finish() {
    if (!State.UpdatesFound) {
        View.AddMsg(QStringLiteral("Updates not found."));
        State.AutoStartReady = true;
    }
    Document.SetInactive();
    const QString stray = State.AppDir + QStringLiteral("vrxupdate.xml");
    if (QFileInfo::exists(stray)) {
        QFile::remove(stray);
    }
    // The start after a self-update never starts the game by itself.
    if (State.SelfUpdated) {
        State.AutoStartReady = false;
    }
    View.EnableButton();
    View.ArmTimer();
}

} // namespace vrx
