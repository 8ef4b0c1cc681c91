#include "BenchLauncherRun.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>

namespace vrx::bench {

namespace {

const QByteArray SuccessLine = "VRX sucessful updated!";
constexpr int RunLimitMs = 10 * 60 * 1000;

bool Write(const QString &path, const QByteArray &bytes) {
    QDir().mkpath(path.left(path.lastIndexOf(u'/')));
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

std::optional<qint64> PeakOf(qint64 pid) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:")) {
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
        }
    }
    return std::nullopt;
}

} // namespace

LauncherRun::LauncherRun(QString work, QString launcherExe)
    : Work(std::move(work)), LauncherExe(std::move(launcherExe)),
      Game(Work + QStringLiteral("/game/")) {}

bool LauncherRun::WriteManifest(const QString &updateDir, const Scenario &scenario) {
    QByteArray xml = "<?xml version='1.0'?>\n<update>\n<lastver>34</lastver>\n<files ver='34'>\n";
    for (const QString &name : FileNames(scenario)) {
        xml += "<file dir='' url='" + scenario.Folder.toUtf8() + "/' size='" +
               QByteArray::number(scenario.Size) + "' sha256='" +
               scenario.Sha256.value(name).toHex() + "'>" + name.toUtf8() + "</file>\n";
    }
    xml += "</files>\n</update>\n";
    return Write(updateDir + QStringLiteral("/vrxupdate.xml"), xml);
}

bool LauncherRun::LayOut(const QString &host) {
    QDir(Game).removeRecursively();
    const QByteArray settings =
        "[LAUNCHER]\r\nUpdate=33\r\nAutoStart=0\r\nPrimaryHost=" + host.toUtf8() +
        "\r\nFallbackHost=" + host.toUtf8() + "\r\n";
    return Write(Game + QStringLiteral("basevrx/vrxsetup.ini"), settings) &&
           Write(Game + QStringLiteral("basevrx/vrxconfig.cfg"), "name player\r\n") &&
           Write(Game + QStringLiteral("basevrx/autoexec.cfg"), "exec vrxconfig.cfg\r\n") &&
           Write(Game + QStringLiteral("VRX.exe"), "#!/bin/sh\n") &&
           QFile::copy(LauncherExe, Game + QStringLiteral("Launcher.exe"));
}

std::optional<ProcessRun> LauncherRun::Run(const QString &host, const QString &display) {
    if (!LayOut(host)) {
        Why = QStringLiteral("cannot lay out the installation in ") + Game;
        return std::nullopt;
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    if (display.isEmpty()) {
        env.remove(QStringLiteral("DISPLAY"));
    } else {
        env.insert(QStringLiteral("DISPLAY"), display);
    }
    // The desktop registration goes to the benchmark's folder, not the user's.
    env.insert(QStringLiteral("XDG_DATA_HOME"), Work + QStringLiteral("/desktop/data"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), Work + QStringLiteral("/desktop/config"));
    QProcess launcher;
    launcher.setProcessEnvironment(env);
    launcher.setProcessChannelMode(QProcess::MergedChannels);
    QElapsedTimer timer;
    timer.start();
    launcher.start(Game + QStringLiteral("Launcher.exe"), {});
    QByteArray said;
    const QDeadlineTimer deadline(RunLimitMs);
    while (!said.contains(SuccessLine) && launcher.state() != QProcess::NotRunning &&
           !deadline.hasExpired()) {
        launcher.waitForReadyRead(100);
        said += launcher.readAll();
    }
    ProcessRun run{timer.nsecsElapsed(), PeakOf(launcher.processId()).value_or(-1)};
    launcher.kill();
    launcher.waitForFinished(30000);
    if (!said.contains(SuccessLine)) {
        const qsizetype tail = qMax<qsizetype>(0, said.size() - 600);
        Why = QStringLiteral("no success line; the launcher said: ") +
              QString::fromLocal8Bit(said.mid(tail));
        return std::nullopt;
    }
    return run;
}

std::optional<qint64> RunCurlList(const QString &host, const Scenario &scenario,
                                  const QString &outDir, const QString &configPath, bool parallel) {
    QByteArray config = "silent\nshow-error\nfail\n";
    for (const QString &name : FileNames(scenario)) {
        config += "url = \"http://" + host.toUtf8() + "/files/update/" + scenario.Folder.toUtf8() +
                  '/' + name.toUtf8() + "\"\n";
        config += "output = \"" + outDir.toUtf8() + name.toUtf8() + "\"\n";
    }
    QFile file(configPath);
    if (!file.open(QIODevice::WriteOnly) || file.write(config) != config.size()) {
        return std::nullopt;
    }
    file.close();
    QStringList arguments{QStringLiteral("--no-progress-meter"), QStringLiteral("-K"), configPath};
    if (parallel) {
        arguments << QStringLiteral("--parallel") << QStringLiteral("--parallel-max")
                  << QStringLiteral("6");
    }
    QProcess curl;
    curl.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer timer;
    timer.start();
    curl.start(QStringLiteral("curl"), arguments);
    if (!curl.waitForFinished(RunLimitMs) || curl.exitStatus() != QProcess::NormalExit ||
        curl.exitCode() != 0) {
        return std::nullopt;
    }
    return timer.nsecsElapsed();
}

} // namespace vrx::bench
