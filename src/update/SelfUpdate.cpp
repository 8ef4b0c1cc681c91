#include "update/SelfUpdate.h"

#include "app/CommandLine.h"
#include "app/LauncherState.h"
#include "app/LauncherView.h"
#include "app/Lifecycle.h"

#ifdef Q_OS_WIN
#include <QSaveFile>
#include <qt_windows.h>
#include <shellapi.h>
#else
#include "platform/PosixFiles.h"
#include "platform/Process.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace vrx {

namespace {

const QString LauncherName = QStringLiteral("Launcher.exe");

// How long the script waits for the old launcher to end: tries one second apart.
constexpr int WaitTries = 30;

// cmd expands %...% in a batch line whether or not it stands in quotes; "%%" is a
// literal percent sign.
QString EscapePercent(const QString &text) {
    return QString(text).replace(u'%', QStringLiteral("%%"));
}

// One word as the restarted launcher's argument parser must see it: in quotes, a quote
// inside written as \", and the backslashes in front of any quote (the closing one
// included) doubled, so that "Mods\x\" does not swallow its closing quote.
QString QuoteForArgv(const QString &word) {
    QString quoted = QStringLiteral("\"");
    int backslashes = 0;
    for (const QChar ch : word) {
        if (ch == u'\\') {
            ++backslashes;
            continue;
        }
        if (ch == u'"') {
            quoted += QString(backslashes * 2 + 1, u'\\');
        } else {
            quoted += QString(backslashes, u'\\');
        }
        backslashes = 0;
        quoted += ch;
    }
    quoted += QString(backslashes * 2, u'\\');
    quoted += u'"';
    return quoted;
}

// cmd toggles its quoting at every double quote and knows nothing of \". Wherever it
// would see a stretch as unquoted, its special characters get a caret so that they stay
// plain text; within quotes they already are.
QString ProtectFromCmd(const QString &text) {
    static const QString special = QStringLiteral("&|<>()^");
    QString result;
    bool quoted = false;
    for (const QChar ch : text) {
        if (ch == u'"') {
            quoted = !quoted;
        } else if (!quoted && special.contains(ch)) {
            result += u'^';
        }
        result += ch;
    }
    return result;
}

} // namespace

QStringList RestartArguments(const QString &gameArgs) {
    return GameArgWords(gameArgs) << QStringLiteral("+selfupd");
}

// The start line hands every word over unchanged and as one argument. Limits that remain:
// - a line break cannot stand in a batch line (it would end the line and make the rest a
//   command of its own), so carriage returns and line feeds are dropped from the words;
// - "!" is plain only while delayed expansion is off, which is cmd's default for a batch
//   file unless the machine's registry turns it on;
// - a word with a double quote relies on cmd taking the carets out of the stretches it
//   sees unquoted before `start` passes the rest of the line on, which is the order in which
//   cmd parses a line; it cannot be checked from here.
QByteArray UpdateBatchText(const QString &appDir, const QString &gameArgs) {
    const QString launcher = EscapePercent(appDir + LauncherName);
    const QString quotedLauncher = u'"' + launcher + u'"';

    QStringList arguments;
    for (QString word : GameArgWords(gameArgs)) {
        word.remove(u'\r');
        word.remove(u'\n');
        arguments << QuoteForArgv(word);
    }
    arguments << QStringLiteral("+selfupd");
    const QString tail = EscapePercent(ProtectFromCmd(arguments.join(u' ')));

    // The old launcher can only be deleted once its process has ended, and nothing else
    // tells the script when that is: retry the deletion once a second for a while. When it
    // never goes away, the rename below fails and the old launcher is started again, so
    // the player still has one.
    const QStringList lines = {
        QStringLiteral("@echo off"),
        QStringLiteral("set /a vrxtries=0"),
        QStringLiteral(":vrxwait"),
        QStringLiteral("del %1 >nul 2>&1").arg(quotedLauncher),
        QStringLiteral("if not exist %1 goto vrxswap").arg(quotedLauncher),
        QStringLiteral("set /a vrxtries+=1"),
        QStringLiteral("if %vrxtries% geq %1 goto vrxswap").arg(WaitTries),
        QStringLiteral("ping -n 2 127.0.0.1 >nul"),
        QStringLiteral("goto vrxwait"),
        QStringLiteral(":vrxswap"),
        QStringLiteral("rename \"%1_\" %2").arg(launcher, LauncherName),
        QStringLiteral("start \"\" %1 %2").arg(quotedLauncher, tail),
    };
    QByteArray text;
    for (const QString &line : lines) {
        text += line.toLocal8Bit() + "\r\n";
    }
    return text;
}

SelfUpdate::SelfUpdate(LauncherState &state, LauncherView &view, Lifecycle &lifecycle)
    : State(state), View(view), Life(lifecycle) {}

#ifdef Q_OS_WIN

// A running executable cannot be replaced on Windows: a script does it once this process
// has ended, and starts the new launcher.
bool SelfUpdate::LauchUpdate() {
    View.AddMsg(QStringLiteral("Lancher update begin"));
    const QString batchPath = State.AppDir + QStringLiteral("update.bat");
    QSaveFile batch(batchPath);
    const QByteArray text = UpdateBatchText(State.AppDir, State.GameArgs);
    if (!batch.open(QIODevice::WriteOnly) || batch.write(text) != text.size() || !batch.commit()) {
        View.AddMsg(
            QStringLiteral("Error: cannot write %1 (%2)").arg(batchPath, batch.errorString()));
        return false;
    }
    const std::wstring file = batchPath.toStdWString();
    const auto result = reinterpret_cast<INT_PTR>(
        ::ShellExecuteW(nullptr, L"open", file.c_str(), nullptr, nullptr, SW_HIDE));
    if (result <= 32) {
        View.AddMsg(QStringLiteral("Error: cannot start %1 (code %2)").arg(batchPath).arg(result));
        return false;
    }
    Life.RequestEnd();
    return true;
}

#else

namespace {

QString SystemReason(const QString &what, const QString &path, int error) {
    return QStringLiteral("%1 %2 (%3)")
        .arg(what, path, QString::fromLocal8Bit(std::strerror(error)));
}

} // namespace

// A running executable's file can be replaced by rename here: the process keeps its old
// inode. The swap is atomic, so Launcher.exe is never missing, and a hard-linked backup
// lets a failed start put the old launcher back.
bool SelfUpdate::LauchUpdate() {
    View.AddMsg(QStringLiteral("Lancher update begin"));
    const QString current = State.AppDir + LauncherName;
    const QString fresh = current + u'_';
    const QString backup = current + u'~';
    const QByteArray currentPath = NativePath(current);
    const QByteArray freshPath = NativePath(fresh);
    const QByteArray backupPath = NativePath(backup);

    if (::chmod(freshPath.constData(), 0755) != 0) {
        const int error = errno;
        View.AddMsg(QStringLiteral("Error: ") +
                    SystemReason(QStringLiteral("cannot prepare"), fresh, error));
        return false;
    }
    ::unlink(backupPath.constData()); // a leftover of an earlier failed hand-off
    bool haveBackup = ::link(currentPath.constData(), backupPath.constData()) == 0;
    if (!haveBackup && errno != ENOENT) {
        // No hard links on this file system: a copy serves as well.
        haveBackup = QFile::copy(current, backup);
        if (!haveBackup) {
            View.AddMsg(QStringLiteral("Error: cannot keep a backup of %1").arg(current));
            return false;
        }
    }
    if (::rename(freshPath.constData(), currentPath.constData()) != 0) {
        const int error = errno;
        ::unlink(backupPath.constData());
        View.AddMsg(QStringLiteral("Error: ") +
                    SystemReason(QStringLiteral("cannot replace"), current, error));
        return false;
    }
    if (const auto problem =
            StartDetached(current, RestartArguments(State.GameArgs), State.AppDir)) {
        // The new build does not start: put the old one back so this launcher can still be
        // started next time. Without a backup there was no old one to begin with.
        if (haveBackup) {
            ::rename(backupPath.constData(), currentPath.constData());
        } else {
            ::rename(currentPath.constData(), freshPath.constData());
        }
        View.AddMsg(QStringLiteral("Error: cannot start %1 (%2)").arg(current, *problem));
        return false;
    }
    ::unlink(backupPath.constData());
    Life.RequestEnd();
    return true;
}

#endif

} // namespace vrx
