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

namespace {

bool IsBlank(QChar c) {
    return c == u' ' || c == u'\t';
}

} // namespace

QStringList CommandLineWords(const QString &line, QLatin1String restSwitch) {
    const qsizetype end = line.size();
    qsizetype at = 0;
    // The program's name follows rules of its own: in quotes it runs to the next quote, with
    // no escapes (a path holds no quote); bare, to the next blank.
    if (at < end && line.at(at) == u'"') {
        ++at;
        while (at < end && line.at(at++) != u'"') {
        }
    } else {
        while (at < end && !IsBlank(line.at(at))) {
            ++at;
        }
    }

    QStringList words;
    for (;;) {
        while (at < end && IsBlank(line.at(at))) {
            ++at;
        }
        if (at == end) {
            return words;
        }
        const qsizetype behind = at + restSwitch.size();
        if (!restSwitch.isEmpty() && QStringView(line).mid(at, restSwitch.size()) == restSwitch &&
            (behind == end || IsBlank(line.at(behind)))) {
            words << QString(restSwitch);
            at = behind;
            while (at < end && IsBlank(line.at(at))) {
                ++at;
            }
            words << line.mid(at);
            return words;
        }

        QString word;
        qsizetype backslashes = 0;
        // 0 outside a quoted stretch, 1 inside; 2 just after its closing quote.
        int quotes = 0;
        while (at < end && (quotes != 0 || !IsBlank(line.at(at)))) {
            const QChar c = line.at(at++);
            if (c == u'\\') {
                word += c;
                ++backslashes;
                continue;
            }
            if (c != u'"') {
                word += c;
                backslashes = 0;
                continue;
            }
            word.chop(backslashes / 2);
            if (backslashes % 2 == 1) {
                word.chop(1);
                word += c;
            } else {
                ++quotes;
            }
            backslashes = 0;
            // A run of quotes: every third one counted from the stretch's opening quote is
            // plain text.
            while (at < end && line.at(at) == u'"') {
                ++at;
                if (++quotes == 3) {
                    word += u'"';
                    quotes = 0;
                }
            }
            if (quotes == 2) {
                quotes = 0;
            }
        }
        words << word;
    }
}

} // namespace vrx
