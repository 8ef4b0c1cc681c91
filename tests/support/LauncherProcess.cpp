#include "support/LauncherProcess.h"

#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

namespace vrx::test {

LauncherProcess::LauncherProcess(const QString &appDir)
    : Path(appDir + QStringLiteral("Launcher.exe")), Env(QProcessEnvironment::systemEnvironment()) {
    // No display: the launcher does its work headless and reports on standard output.
    Env.remove(QStringLiteral("DISPLAY"));
    Env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    Env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    Process.setProcessChannelMode(QProcess::MergedChannels);
}

LauncherProcess::~LauncherProcess() {
    Kill();
}

bool LauncherProcess::Install(bool unsignedBuild) {
    const QString built =
        qEnvironmentVariable(unsignedBuild ? "VRX_UNSIGNED_LAUNCHER_EXE" : "VRX_LAUNCHER_EXE");
    QFile::remove(Path);
    return QFileInfo(built).isExecutable() && QFile::copy(built, Path);
}

void LauncherProcess::UseFaultShim(const QString &variable, const QString &value) {
    Env.insert(QStringLiteral("LD_PRELOAD"), qEnvironmentVariable("VRX_FAULT_SHIM"));
    Env.insert(variable, value);
}

bool LauncherProcess::Start(const QStringList &arguments) {
    Seen.clear();
    Process.setProcessEnvironment(Env);
    Process.start(Path, arguments);
    return Process.waitForStarted(30000);
}

bool LauncherProcess::WaitForOutput(const QByteArray &text, int timeoutMs) {
    return QTest::qWaitFor(
        [&] {
            Seen += Process.readAll();
            return Seen.contains(text);
        },
        timeoutMs);
}

QByteArray LauncherProcess::Output() {
    Seen += Process.readAll();
    return Seen;
}

bool LauncherProcess::WaitForExit(int timeoutMs) {
    const bool ended = QTest::qWaitFor(
        [&] {
            Seen += Process.readAll();
            return Process.state() == QProcess::NotRunning;
        },
        timeoutMs);
    Seen += Process.readAll();
    return ended && Process.exitStatus() == QProcess::NormalExit;
}

void LauncherProcess::Kill() {
    if (Process.state() != QProcess::NotRunning) {
        Process.kill();
        Process.waitForFinished(30000);
    }
    KillLaunchersIn(Path);
}

} // namespace vrx::test
