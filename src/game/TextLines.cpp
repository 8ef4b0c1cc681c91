/*
 * Moves configuration files between disk and lists of byte lines. Loading reads the file whole and
 * splits it; saving joins the lines and hands the result to the file writer in one call. Either
 * direction reports failure by throwing LauncherError with the path in the message, so callers get
 * no status to check.
 */
#include "game/TextLines.h"

#include "core/ByteLines.h"
#include "core/LauncherError.h"
#include "platform/AtomicFile.h"
#include "platform/RegularFile.h"
#include "platform/SystemError.h"

#include <cerrno>

namespace vrx {

QList<QByteArray> SplitTextLines(const QByteArray &data) {
    QList<QByteArray> lines;
    for (const ByteLine &line : SplitByteLines(data)) {
        lines.append(line.Text);
    }
    return lines;
}

QByteArray JoinTextLines(const QList<QByteArray> &lines) {
    QByteArray data;
    for (const QByteArray &line : lines) {
        data += line;
        // A file that used lone LF breaks is therefore saved with CR LF.
        data += "\r\n";
    }
    return data;
}

// Only line is folded, so lowerCaseText must already be lower case: a capital in it matches
// nothing, not even itself.
bool SameTextLine(const QByteArray &line, const QByteArray &lowerCaseText) {
    if (line.size() != lowerCaseText.size()) {
        return false;
    }
    for (qsizetype i = 0; i < line.size(); ++i) {
        char c = line[i];
        if (c >= 'A' && c <= 'Z') {
            c = char(c - 'A' + 'a');
        }
        if (c != lowerCaseText[i]) {
            return false;
        }
    }
    return true;
}

QList<QByteArray> LoadTextLines(const QString &path) {
    const FileContent content = ReadRegularFile(path);
    switch (content.Result) {
    case FileContent::Kind::Read:
        return SplitTextLines(content.Bytes);
    case FileContent::Kind::Special:
        throw LauncherError(
            QStringLiteral("Cannot open file \"%1\". Not a regular file").arg(path));
    case FileContent::Kind::Missing:
        throw LauncherError(
            QStringLiteral("Cannot open file \"%1\". %2").arg(path, SystemMessage(ENOENT)));
    case FileContent::Kind::Failed:
        // Leaves the switch for the throw below, where Opened decides whether the message blames
        // opening or reading.
        break;
    }
    throw LauncherError((content.Opened ? QStringLiteral("Cannot read file \"%1\". %2")
                                        : QStringLiteral("Cannot open file \"%1\". %2"))
                            .arg(path, SystemMessage(content.Error)));
}

void SaveTextLines(const QString &path, const QList<QByteArray> &lines) {
    if (const Status written = WriteFileSafely(path, JoinTextLines(lines)); !written) {
        throw LauncherError(
            QStringLiteral("Cannot create file \"%1\". %2").arg(path, written.Error()));
    }
}

} // namespace vrx
