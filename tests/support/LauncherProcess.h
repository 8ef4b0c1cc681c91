#pragma once

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace vrx::test {

// The built launcher, copied into an installation and run there as a process of its own, without
// a display; standard output is collected. Killed when this goes, with every launcher that runs
// from the same file (a hand-off starts new ones).
class LauncherProcess {
public:
    explicit LauncherProcess(const QString &appDir);
    ~LauncherProcess();
    LauncherProcess(const LauncherProcess &) = delete;
    LauncherProcess &operator=(const LauncherProcess &) = delete;

    // Copies the built launcher (VRX_LAUNCHER_EXE) into the installation as Launcher.exe; with
    // unsignedBuild the one built for servers that do not sign (VRX_UNSIGNED_LAUNCHER_EXE).
    bool Install(bool unsignedBuild = false);
    QString Program() const { return Path; }
    QProcessEnvironment &Environment() { return Env; }
    // Loads the fault shim (VRX_FAULT_SHIM) into the process.
    void UseFaultShim(const QString &variable, const QString &value);

    bool Start(const QStringList &arguments = {});
    qint64 Pid() const { return Process.processId(); }
    bool WaitForOutput(const QByteArray &text, int timeoutMs = 60000);
    // Until the process has stopped itself (SIGSTOP).
    bool WaitUntilStopped(int timeoutMs = 60000);
    QByteArray Output();
    // Until the process has ended by itself; then its exit code.
    bool WaitForExit(int timeoutMs = 60000);
    int ExitCode() const { return Process.exitCode(); }
    bool IsRunning() const { return Process.state() != QProcess::NotRunning; }
    void Kill();
#ifndef Q_OS_WIN
    // Starts with arguments as bytes, the way a shell hands over a name in any encoding.
    bool StartWithBytes(const QList<QByteArray> &arguments);
#endif

private:
    QString Path;
    QProcessEnvironment Env;
    QProcess Process;
    QByteArray Seen;
};

// Launchers running from the file at launcherPath, found through the system's process list.
QList<qint64> LaunchersIn(const QString &launcherPath);
QStringList CommandLineOf(qint64 pid);
void KillLaunchersIn(const QString &launcherPath);

} // namespace vrx::test
