#include "support/LauncherProcess.h"

#include "support/TestFiles.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <csignal>
#include <sys/types.h>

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

bool LauncherProcess::WaitUntilStopped(int timeoutMs) {
    const QString stat = QStringLiteral("/proc/%1/stat").arg(Pid());
    return QTest::qWaitFor(
        [&] {
            const QByteArray text = ReadFile(stat);
            const qsizetype close = text.lastIndexOf(')');
            return close > 0 && text.size() > close + 2 && text[close + 2] == 'T';
        },
        timeoutMs);
}

QByteArray LauncherProcess::Output() {
    Seen += Process.readAll();
    return Seen;
}

void LauncherProcess::Kill() {
    if (Process.state() != QProcess::NotRunning) {
        Process.kill();
        Process.waitForFinished(30000);
    }
    KillLaunchersIn(Path);
}

QList<qint64> LaunchersIn(const QString &launcherPath) {
    QList<qint64> pids;
    QDirIterator processes(QStringLiteral("/proc"), QDir::Dirs | QDir::NoDotAndDotDot);
    while (processes.hasNext()) {
        const QString dir = processes.next();
        bool numeric = false;
        const qint64 pid = QFileInfo(dir).fileName().toLongLong(&numeric);
        if (numeric && QFile::symLinkTarget(dir + QStringLiteral("/exe")) == launcherPath) {
            pids << pid;
        }
    }
    return pids;
}

QStringList CommandLineOf(qint64 pid) {
    QStringList words =
        QString::fromLocal8Bit(ReadFile(QStringLiteral("/proc/%1/cmdline").arg(pid)))
            .split(QChar(u'\0'));
    if (!words.isEmpty() && words.last().isEmpty()) {
        words.removeLast();
    }
    return words;
}

void KillLaunchersIn(const QString &launcherPath) {
    for (const qint64 pid : LaunchersIn(launcherPath)) {
        ::kill(static_cast<pid_t>(pid), SIGKILL);
    }
}

} // namespace vrx::test
