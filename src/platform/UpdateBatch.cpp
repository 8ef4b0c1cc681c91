#include "platform/UpdateBatch.h"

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

// cmd reads a script in the console's code page, which cannot hold every name (a Cyrillic
// folder on a Western system): the script switches to UTF-8 before its first name.
// The start line hands every word over unchanged and as one argument. Limits that remain:
// - a line break cannot stand in a batch line (it would end the line and make the rest a
//   command of its own), so carriage returns and line feeds are dropped from the words;
// - "!" is plain only while delayed expansion is off, which is cmd's default for a batch
//   file unless the machine's registry turns it on;
// - a word with a double quote relies on cmd taking the carets out of the stretches it
//   sees unquoted before `start` passes the rest of the line on, which is the order in which
//   cmd parses a line; it cannot be checked from here.
QByteArray UpdateBatchText(const QString &appDir, const QStringList &words) {
    const QString launcher = EscapePercent(appDir + LauncherName);
    const QString quotedLauncher = u'"' + launcher + u'"';

    QStringList arguments;
    for (QString word : words) {
        word.remove(u'\r');
        word.remove(u'\n');
        arguments << QuoteForArgv(word);
    }
    arguments << QStringLiteral("+selfupd");
    const QString tail = EscapePercent(ProtectFromCmd(arguments.join(u' ')));

    // The old launcher can only be replaced once its process has ended, and nothing else
    // tells the script when that is: retry the move once a second for a while. The move
    // replaces the old file in one step, so the launcher's name is never missing. When it
    // never succeeds, the old launcher is started again, so the player still has one. Last,
    // the script removes itself; "(goto)" first leaves the script, so cmd does not go on
    // reading a file that is gone.
    const QString staged = u'"' + launcher + QStringLiteral("_\"");
    const QStringList lines = {
        QStringLiteral("@echo off"),
        QStringLiteral("chcp 65001 >nul"),
        QStringLiteral("set /a vrxtries=0"),
        QStringLiteral(":vrxwait"),
        QStringLiteral("move /y %1 %2 >nul 2>&1").arg(staged, quotedLauncher),
        QStringLiteral("if not exist %1 goto vrxstart").arg(staged),
        QStringLiteral("set /a vrxtries+=1"),
        QStringLiteral("if %vrxtries% geq %1 goto vrxstart").arg(WaitTries),
        QStringLiteral("ping -n 2 127.0.0.1 >nul"),
        QStringLiteral("goto vrxwait"),
        QStringLiteral(":vrxstart"),
        QStringLiteral("start \"\" %1 %2").arg(quotedLauncher, tail),
        QStringLiteral("(goto) 2>nul & del \"%~f0\""),
    };
    QByteArray text;
    for (const QString &line : lines) {
        text += line.toUtf8() + "\r\n";
    }
    return text;
}

} // namespace vrx
