#include "game/TextLines.h"

#include "core/ByteLines.h"
#include "core/LauncherError.h"
#include "platform/AtomicFile.h"

#include <QFile>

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
        data += "\r\n";
    }
    return data;
}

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
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw LauncherError(
            QStringLiteral("Cannot open file \"%1\". %2").arg(path, file.errorString()));
    }
    const QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        throw LauncherError(
            QStringLiteral("Cannot read file \"%1\". %2").arg(path, file.errorString()));
    }
    return SplitTextLines(data);
}

void SaveTextLines(const QString &path, const QList<QByteArray> &lines) {
    if (const auto reason = WriteFileSafely(path, JoinTextLines(lines))) {
        throw LauncherError(QStringLiteral("Cannot create file \"%1\". %2").arg(path, *reason));
    }
}

} // namespace vrx
