#include "BenchLauncherRun.h"

#include "BenchSync.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace vrx::bench {

LauncherRun::LauncherRun(QString work)
    : Work(std::move(work)), Game(Work + QStringLiteral("/game/")) {}

bool LauncherRun::WriteManifest(const QString &updateDir, const Scenario &scenario, int lastVer) {
    QByteArray xml = "<?xml version='1.0'?>\n<update>\n<lastver>" + QByteArray::number(lastVer) +
                     "</lastver>\n<files ver='" + QByteArray::number(lastVer) + "'>\n";
    for (const QString &name : FileNames(scenario)) {
        xml += "<file dir='' url='" + scenario.Folder.toUtf8() + "/' size='" +
               QByteArray::number(scenario.Size) + "' sha256='" +
               scenario.Sha256.value(name).toHex() + "'>" + name.toUtf8() + "</file>\n";
    }
    xml += "</files>\n</update>\n";
    return LayOutFile(updateDir + QStringLiteral("/vrxupdate.xml"), xml);
}

bool LauncherRun::LayOut(const QString &launcherExe, const QString &host) {
    QDir game(Game);
    if (game.exists()) {
        const QStringList entries =
            game.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
        for (const QString &entry : entries) {
            if (entry == Kept) {
                continue;
            }
            const QString path = Game + entry;
            const bool removed = QFileInfo(path).isDir() && !QFileInfo(path).isSymLink()
                                     ? QDir(path).removeRecursively()
                                     : QFile::remove(path);
            if (!removed) {
                return false;
            }
        }
    }
    const QByteArray settings =
        "[LAUNCHER]\r\nUpdate=33\r\nAutoStart=0\r\nPrimaryHost=" + host.toUtf8() +
        "\r\nFallbackHost=" + host.toUtf8() + "\r\n";
    // Durable before the clock starts, as a player's installation is: the launcher's own sync
    // must not be billed for the copy of itself or the removal of the last run's files. The
    // last run ended by itself, as a player's usually does: it recorded that it left nothing,
    // and the first start put the player's name and the autoexec line right.
    return LayOutFile(Game + QStringLiteral("basevrx/vrxsetup.ini"), settings) &&
           LayOutFile(Game + QStringLiteral("basevrx/vrxconfig.cfg"), "name player735\r\n") &&
           LayOutFile(Game + QStringLiteral("basevrx/autoexec.cfg"),
                      "exec vrxconfig.cfg\r\naaa\r\n") &&
           LayOutFile(Game + QStringLiteral("VRX.exe"), "#!/bin/sh\n") &&
           LayOutFile(Game + QStringLiteral("Launcher.tidy"), {}) &&
           QFile::copy(launcherExe, Game + QStringLiteral("Launcher.exe")) &&
           SyncEachFile(Game + QStringLiteral("basevrx"),
                        {QStringLiteral("vrxsetup.ini"), QStringLiteral("vrxconfig.cfg"),
                         QStringLiteral("autoexec.cfg")}) &&
           SyncEachFile(Game, {QStringLiteral("VRX.exe"), QStringLiteral("Launcher.exe"),
                               QStringLiteral("Launcher.tidy")});
}

std::optional<ProcessRun> LauncherRun::Run(const QString &launcherExe, const QString &host,
                                           const QString &display, const QByteArray &line) {
    if (!LayOut(launcherExe, host)) {
        Why = QStringLiteral("cannot lay out the installation in ") + Game;
        return std::nullopt;
    }
    QProcessEnvironment env = DisplayEnvironment(display);
    // The desktop registration goes to the benchmark's folder, not the user's.
    env.insert(QStringLiteral("XDG_DATA_HOME"), Work + QStringLiteral("/desktop/data"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), Work + QStringLiteral("/desktop/config"));
    return TimeUntilLine(Game + QStringLiteral("Launcher.exe"), {}, env, line, Why);
}

} // namespace vrx::bench
