#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace vrx {

// The game's configuration files as lists of byte lines. A line ends at CR LF, a lone CR or
// a lone LF; a last line without a break is a line, and a break at the very end adds none.
QList<QByteArray> SplitTextLines(const QByteArray &data);

// Every line followed by CR LF, the last one included.
QByteArray JoinTextLines(const QList<QByteArray> &lines);

// Compares as the game does: letters A to Z without regard to case, every other byte as is.
bool SameTextLine(const QByteArray &line, const QByteArray &lowerCaseText);

// Throw LauncherError with the file and the system's reason when the file cannot be read,
// or cannot be replaced by the new lines.
QList<QByteArray> LoadTextLines(const QString &path);
void SaveTextLines(const QString &path, const QList<QByteArray> &lines);

} // namespace vrx
