#include "settings/IniFile.h"

#include "core/ByteLines.h"
#include "core/Convert.h"
#include "core/LauncherError.h"
#include "platform/AtomicFile.h"
#include "platform/ByteText.h"
#include "platform/PathEntry.h"
#include "platform/RegularFile.h"

#include <QList>

#include <optional>

namespace vrx {

namespace {

// The profile functions hand back at most this many characters of a value.
constexpr qsizetype MaxValueLength = 2047;

// New lines follow the file's own line breaks; a new file gets the Windows ones, which the
// launcher on Windows expects when the game folder is shared between systems.
QByteArray BreakStyle(const QList<ByteLine> &lines) {
    for (const ByteLine &line : lines) {
        if (!line.Break.isEmpty()) {
            return line.Break;
        }
    }
    return QByteArrayLiteral("\r\n");
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

QByteArray TrimBlanks(const QByteArray &text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && IsBlank(text[begin])) {
        ++begin;
    }
    while (end > begin && IsBlank(text[end - 1])) {
        --end;
    }
    return text.mid(begin, end - begin);
}

std::optional<QString> SectionName(const QByteArray &text) {
    const QByteArray trimmed = TrimBlanks(text);
    if (!trimmed.startsWith('[')) {
        return std::nullopt;
    }
    const qsizetype close = trimmed.indexOf(']');
    if (close < 0) {
        return std::nullopt;
    }
    return TextFromBytes(TrimBlanks(trimmed.mid(1, close - 1)));
}

std::optional<QString> EntryKey(const QByteArray &text) {
    const qsizetype equals = text.indexOf('=');
    if (equals < 0) {
        return std::nullopt;
    }
    return TextFromBytes(TrimBlanks(text.left(equals)));
}

QString EntryValue(const QByteArray &text) {
    QByteArray value = TrimBlanks(text.mid(text.indexOf('=') + 1));
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
        value = value.mid(1, value.size() - 2);
    }
    QString result = TextFromBytes(value);
    if (result.size() > MaxValueLength) {
        result.truncate(MaxValueLength);
        if (result.back().isHighSurrogate()) {
            result.chop(1);
        }
    }
    return result;
}

bool SameName(const QString &a, const QString &b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Where a section and one of its keys sit in the file, by line index (-1: not there).
struct EntryPlace {
    qsizetype Section = -1;
    qsizetype Entry = -1;
    qsizetype LastFilled = -1; // last non-blank line of the section, header included
};

EntryPlace FindEntry(const QList<ByteLine> &lines, const QString &section, const QString &key) {
    EntryPlace place;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QByteArray &text = lines[i].Text;
        if (const auto name = SectionName(text)) {
            if (place.Section >= 0) {
                break; // the end of the first section of that name
            }
            if (SameName(*name, section)) {
                place.Section = i;
                place.LastFilled = i;
            }
            continue;
        }
        if (place.Section < 0) {
            continue;
        }
        if (!TrimBlanks(text).isEmpty()) {
            place.LastFilled = i;
        }
        const auto entryKey = EntryKey(text);
        if (entryKey && SameName(*entryKey, key)) {
            place.Entry = i;
            break;
        }
    }
    return place;
}

// Windows editors often start a file with a UTF-8 byte-order mark; it belongs to no line.
const QByteArray ByteOrderMark = QByteArrayLiteral("\xEF\xBB\xBF");

QByteArray WithoutByteOrderMark(const QByteArray &data) {
    return data.startsWith(ByteOrderMark) ? data.mid(ByteOrderMark.size()) : data;
}

// A line break inside a name or value would end its line early and make the rest a line of its
// own, an entry nobody wrote.
bool BreaksLines(const QString &text) {
    return text.contains(u'\r') || text.contains(u'\n');
}

// A file that cannot be read, or is no regular file at all, reads as the defaults.
std::optional<QByteArray> ReadAll(const QString &path) {
    FileContent content = ReadRegularFile(path);
    if (!content.IsRead()) {
        return std::nullopt;
    }
    return std::move(content.Bytes);
}

} // namespace

QString IniFile::ReadString(const QString &section, const QString &key,
                            const QString &defaultValue) const {
    const auto data = ReadAll(FilePath);
    if (!data) {
        return defaultValue;
    }
    const QList<ByteLine> lines = SplitByteLines(WithoutByteOrderMark(*data));
    const EntryPlace place = FindEntry(lines, section, key);
    if (place.Entry < 0) {
        return defaultValue;
    }
    return EntryValue(lines[place.Entry].Text);
}

qint32 IniFile::ReadInteger(const QString &section, const QString &key, qint32 defaultValue) const {
    // The integer rules already read "0x" as a hexadecimal prefix.
    return TryStrToInt(ReadString(section, key, QString())).value_or(defaultValue);
}

bool IniFile::ReadBool(const QString &section, const QString &key, bool defaultValue) const {
    return ReadInteger(section, key, defaultValue ? 1 : 0) != 0;
}

void IniFile::WriteString(const QString &section, const QString &key, const QString &value) {
    const QString failure = QStringLiteral("Unable to write to ") + FilePath;
    if (BreaksLines(section) || BreaksLines(key) || BreaksLines(value)) {
        throw LauncherError(failure);
    }
    QByteArray data;
    if (LookupPath(FilePath).Exists()) {
        const auto existing = ReadAll(FilePath);
        if (!existing) {
            throw LauncherError(failure);
        }
        data = *existing;
    }

    const QByteArray mark = data.startsWith(ByteOrderMark) ? ByteOrderMark : QByteArray();
    QList<ByteLine> lines = SplitByteLines(data.mid(mark.size()));
    const QByteArray lineBreak = BreakStyle(lines);
    const EntryPlace place = FindEntry(lines, section, key);
    const QByteArray encodedValue = BytesFromText(value);

    if (place.Entry >= 0) {
        // The key keeps the spelling it has in the file; only the value changes.
        ByteLine &line = lines[place.Entry];
        line.Text = TrimBlanks(line.Text.left(line.Text.indexOf('='))) + '=' + encodedValue;
    } else {
        QList<ByteLine> added;
        if (place.Section < 0) {
            added.append({'[' + BytesFromText(section) + ']', lineBreak});
        }
        added.append({BytesFromText(key) + '=' + encodedValue, lineBreak});
        const qsizetype at = place.Section < 0 ? lines.size() : place.LastFilled + 1;
        if (at > 0 && lines[at - 1].Break.isEmpty()) {
            lines[at - 1].Break = lineBreak;
        }
        for (qsizetype i = 0; i < added.size(); ++i) {
            lines.insert(at + i, added[i]);
        }
    }

    if (!WriteFileSafely(FilePath, mark + JoinByteLines(lines))) {
        throw LauncherError(failure);
    }
}

void IniFile::WriteInteger(const QString &section, const QString &key, qint32 value) {
    WriteString(section, key, QString::number(value));
}

void IniFile::WriteBool(const QString &section, const QString &key, bool value) {
    WriteString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

} // namespace vrx
