#include "platform/DesktopEntryText.h"

#include "platform/ByteText.h"

#include <QList>

#include <algorithm>

namespace vrx {

namespace {

const QString ExecReserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
const QByteArray DefaultsGroup = QByteArrayLiteral("[Default Applications]");

bool IsGroupHeader(const QByteArray &line) {
    return line.trimmed().startsWith('[');
}

// The key of a "key=value" line, blanks around it ignored; empty for other lines.
QByteArray KeyOf(const QByteArray &line) {
    const qsizetype equals = line.indexOf('=');
    return equals < 0 ? QByteArray() : line.left(equals).trimmed();
}

QByteArray ValueOf(const QByteArray &line) {
    return line.mid(line.indexOf('=') + 1).trimmed();
}

} // namespace

QString DesktopString(const QString &text) {
    return QString(text).replace(u'\\', QStringLiteral("\\\\"));
}

QString DesktopExecWord(const QString &word) {
    QString result;
    const bool quoted = word.isEmpty() || std::any_of(word.cbegin(), word.cend(), [](QChar c) {
                            return ExecReserved.contains(c);
                        });
    for (const QChar c : word) {
        if (quoted && (c == u'"' || c == u'`' || c == u'$' || c == u'\\')) {
            result += u'\\';
        }
        result += c;
        if (c == u'%') {
            result += u'%';
        }
    }
    return quoted ? u'"' + result + u'"' : result;
}

bool CanBeWrittenInEntry(const QString &text) {
    // A byte kept from a name that is not UTF-8 shows as U+FFFD: it cannot be written in text.
    const QString shown = ShownText(text);
    return std::none_of(shown.cbegin(), shown.cend(), [](QChar c) {
        return c.unicode() < 0x20 || c.unicode() == 0x7F || c == QChar::ReplacementCharacter;
    });
}

QByteArray DesktopEntryValue(const QByteArray &entry, const QByteArray &key) {
    bool inEntry = false;
    for (const QByteArray &line : entry.split('\n')) {
        if (IsGroupHeader(line)) {
            inEntry = line.trimmed() == "[Desktop Entry]";
        } else if (inEntry && KeyOf(line) == key) {
            return ValueOf(line);
        }
    }
    return {};
}

QByteArray WithDefaultApplication(const QByteArray &mimeAppsList, const QByteArray &mimeType,
                                  const QByteArray &desktopId) {
    QList<QByteArray> lines = mimeAppsList.split('\n');
    if (lines.last().isEmpty()) {
        lines.removeLast(); // the final line break
    }
    const QByteArray wanted = mimeType + '=' + desktopId;

    qsizetype group = -1;
    for (qsizetype i = 0; i < lines.size() && group < 0; ++i) {
        if (lines.at(i).trimmed() == DefaultsGroup) {
            group = i;
        }
    }
    if (group < 0) {
        if (!lines.isEmpty() && !lines.last().trimmed().isEmpty()) {
            lines << QByteArray();
        }
        lines << DefaultsGroup << wanted;
        return lines.join('\n') + '\n';
    }

    qsizetype lastInGroup = group;
    for (qsizetype i = group + 1; i < lines.size() && !IsGroupHeader(lines.at(i)); ++i) {
        if (KeyOf(lines.at(i)) == mimeType) {
            if (ValueOf(lines.at(i)).split(';').first().trimmed() == desktopId) {
                return mimeAppsList;
            }
            lines[i] = wanted;
            return lines.join('\n') + '\n';
        }
        if (!lines.at(i).trimmed().isEmpty()) {
            lastInGroup = i;
        }
    }
    lines.insert(lastInGroup + 1, wanted);
    return lines.join('\n') + '\n';
}

} // namespace vrx
