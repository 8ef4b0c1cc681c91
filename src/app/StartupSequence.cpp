// The start-up sequence: everything the launcher does before it waits for the player.
#include "app/CommandLine.h"
#include "app/Launcher.h"
#include "app/LauncherView.h"
#include "core/LauncherError.h"
#include "core/Lifecycle.h"
#include "net/HttpClient.h"
#include "platform/PathDelim.h"
#include "platform/RegularFile.h"
#include "update/InBackground.h"
#include "update/Leftovers.h"

#include <QFile>
#include <QFileInfo>

#include <exception>

namespace vrx {

namespace {

void DeleteIfPresent(const QString &path) {
    // A leftover from an earlier run must never be mistaken for this run's file;
    // whether the removal works does not matter for the start.
    if (QFileInfo(path).isFile()) {
        QFile::remove(path);
    }
}

} // namespace

void Launcher::RunStartup() {
    try {
        RunStartupSteps();
    } catch (const LauncherError &error) {
        View.ShowError(error.Message);
    } catch (const std::exception &error) {
        View.ShowError(QString::fromLocal8Bit(error.what()));
    }
    // The pass is over (a hand-off has already put the new launcher in place): another start
    // waiting for this folder may go on while this one waits for the player.
    Running.Unlock();
}

void Launcher::WaitForFolder(bool selfUpdated) {
    if (Running.TryLock(State.AppDir)) {
        return;
    }
    // Right after a hand-off the launcher that started this one is still ending: nothing
    // worth telling the player.
    if (!selfUpdated) {
        View.AddMsg(QStringLiteral(
            "Another launcher is updating this game folder. Waiting until it has finished..."));
    }
    const QString folder = State.AppDir;
    WaitKeepingEventsFlowing<bool>([this, folder] { return Running.Lock(folder); });
}

bool Launcher::ChooseGameExe() {
    for (const char *candidate : {"VRX.exe", "Game.dat", "ENGINE.dat"}) {
        if (QFileInfo(State.AppDir + QLatin1String(candidate)).isFile()) {
            State.GameExe = QLatin1String(candidate);
            return true;
        }
    }
    return false;
}

void Launcher::RunStartupSteps() {
    State.UpdatePath = QStringLiteral("/files/update/");
    State.AppDir = IncludeTrailingDelim(ExecutableDir);
    const CommandLine commandLine = ParseCommandLine(Arguments);
    State.GameArgs = commandLine.GameArgs;
    State.GameSwitchGiven = commandLine.GameSwitchGiven;

    View.ClearLog();
    for (const QString &link : commandLine.RefusedLinks) {
        View.AddMsg(RefusedLinkMessage(link));
    }
    ShowModMenu(Mods.FindMods());
    if (State.CurrentMod.Folder.isEmpty()) {
        View.CheckModItem(0);
    }
    State.AutoStartReady = false;
    View.SetAutostartChecked(Settings.ReadAutoStart());
    View.SetCaption(QStringLiteral("VRX Launcher ") + State.GameArgs);
    View.ShowWindow();

    // One launcher at a time writes in a game folder, from here to the end of its pass: two
    // would share partial files and undo each other's work.
    WaitForFolder(commandLine.SelfUpdated);
    if (Running.IsHeld()) {
        // A hand-off cut short after it had begun is finished first: it is what the last
        // run left, and the staged launcher it takes is a leftover otherwise.
        if (Handoff.ResumeInterrupted(commandLine.SelfUpdated)) {
            Life.RequestEnd();
            return;
        }
        RemoveLeftovers(State.AppDir);
    }
    // Read as if missing (the defaults), never opened: a FIFO there would hold the start.
    const QString settingsFile =
        State.AppDir + QStringLiteral("basevrx") + PathDelim + QStringLiteral("vrxsetup.ini");
    if (IsSpecialFile(settingsFile)) {
        View.AddMsg(QStringLiteral("Error: Not a regular file, left alone: ") + settingsFile);
    }

    DeleteIfPresent(State.AppDir + QStringLiteral("vrxupdate.xml"));
    DeleteIfPresent(State.AppDir + QStringLiteral("update.bat"));

    if (!ChooseGameExe()) {
        View.ShowMessage(QStringLiteral("Error: Game file not found!"));
        Life.RequestEnd();
        return;
    }
    if (!QFileInfo(State.AppDir + QStringLiteral("basevrx")).isDir()) {
        View.ShowMessage(QStringLiteral("Error: BASEVRX not found!"));
        Life.RequestEnd();
        return;
    }
    RegisterWithDesktop();

    const SpecialMod zelkora = SpecialModLookup(State.ModInfos);
    State.LocalVersion = Settings.ReadUpdate();

    View.AddMsg(QStringLiteral("Welcome to VRX 0.77."));
    if (commandLine.SelfUpdated) {
        View.AddMsg(QStringLiteral("Launcher sucessful updated!"));
    }
    View.AddMsg(QStringLiteral("Checking for updates..."));

    ShowIfMissing(Fixups.CheckName());
    ShowIfMissing(Fixups.CheckAaa());

    // The key is read and decoded once; every check of the run holds to it.
    Transfer.SetTrust(UpdateTrust::FromKeyText(Settings.ReadUpdateKey(), AllowUnsigned));
    Client.SetStallTimeout(Settings.ReadStallTimeout());
    const std::optional<QString> host =
        Servers.SelectServer(Settings.ReadPrimaryHost(), Settings.ReadFallbackHost());
    if (!host) {
        View.AddMsg(QStringLiteral("Error: Update server not available."));
        View.EnableButton();
        return;
    }
    State.UpdateHost = *host;
    FinishPass(Pass.Run(zelkora), commandLine.SelfUpdated);
}

} // namespace vrx
