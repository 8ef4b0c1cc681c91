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

bool LauncherProcess::StartWithBytes(const QList<QByteArray> &arguments) {
    // QProcess hands over text; the shell rebuilds each byte from its octal escape and then
    // becomes the launcher, so the process and its output are the same as with Start().
    QString script = QStringLiteral("exec \"$0\"");
    for (const QByteArray &argument : arguments) {
        QString escaped;
        for (const char byte : argument) {
            escaped += QStringLiteral("\\%1").arg(uint(quint8(byte)), 3, 8, QLatin1Char('0'));
        }
        script += QStringLiteral(" \"$(printf '%1')\"").arg(escaped);
    }
    Seen.clear();
    Process.setProcessEnvironment(Env);
    Process.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script, Path});
    return Process.waitForStarted(30000);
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
