// The start-up sequence: everything the launcher does before it waits for the player.
#include "app/CommandLine.h"
#include "app/Launcher.h"
#include "core/LauncherError.h"
#include "core/LauncherView.h"
#include "core/Lifecycle.h"
#include "net/HttpClient.h"
#include "platform/PathDelim.h"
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

void Launcher::FormCreate() {
    try {
        RunStartupSteps();
    } catch (const LauncherError &error) {
        View.ShowError(error.Message);
    } catch (const std::exception &error) {
        View.ShowError(QString::fromLocal8Bit(error.what()));
    }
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
    // Another launcher at work in the same folder may still need what looks left over.
    if (Running.TryLock(State.AppDir)) {
        // A hand-off cut short after it had begun is finished first: it is what the last
        // run left, and the staged launcher it takes is a leftover otherwise.
        if (Handoff.ResumeInterrupted(commandLine.SelfUpdated)) {
            return;
        }
        RemoveLeftovers(State.AppDir);
    }
    State.GameArgs = commandLine.GameArgs;
    State.GameSwitchGiven = commandLine.GameSwitchGiven;

    View.ClearLog();
    for (const QString &link : commandLine.RefusedLinks) {
        View.AddMsg(RefusedLinkMessage(link));
    }
    Mods.FindMods();
    if (State.CurrentMod.Folder.isEmpty()) {
        View.CheckModItem(0);
    }
    State.AutoStartReady = false;
    View.SetAutostartChecked(Settings.ReadAutoStart());
    View.SetCaption(QStringLiteral("VRX Launcher ") + State.GameArgs);
    View.ShowWindow();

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

    Pass.SpecialModLookup();
    State.LocalVersion = Settings.ReadUpdate();

    View.AddMsg(QStringLiteral("Welcome to VRX 0.77."));
    if (commandLine.SelfUpdated) {
        View.AddMsg(QStringLiteral("Launcher sucessful updated!"));
    }
    View.AddMsg(QStringLiteral("Checking for updates..."));

    Fixups.CheckName();
    Fixups.CheckAaa();

    Transfer.SetUpdateKey(Settings.ReadUpdateKey());
    Client.SetStallTimeout(Settings.ReadStallTimeout());
    if (!Servers.SelectServer(Settings.ReadPrimaryHost(), Settings.ReadFallbackHost())) {
        return;
    }
    Pass.Run(commandLine.SelfUpdated);
}

} // namespace vrx
