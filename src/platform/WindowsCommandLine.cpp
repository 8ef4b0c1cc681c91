#include "platform/WindowsCommandLine.h"

namespace vrx {

QString QuotedArgument(const QString &word) {
    static const QString special = QStringLiteral(" \t\n\v\"");
    bool plain = !word.isEmpty();
    for (const QChar ch : word) {
        plain = plain && !special.contains(ch);
    }
    if (plain) {
        return word;
    }
    QString quoted = QStringLiteral("\"");
    qsizetype backslashes = 0;
    for (const QChar ch : word) {
        if (ch == u'\\') {
            ++backslashes;
            continue;
        }
        quoted += QString(ch == u'"' ? backslashes * 2 + 1 : backslashes, u'\\');
        backslashes = 0;
        quoted += ch;
    }
    quoted += QString(backslashes * 2, u'\\');
    quoted += u'"';
    return quoted;
}

QString WindowsCommandLine(const QString &program, const QStringList &arguments) {
    QString line = u'"' + program + u'"';
    for (const QString &word : arguments) {
        line += u' ' + QuotedArgument(word);
    }
    return line;
}

} // namespace vrx
