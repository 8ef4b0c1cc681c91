#pragma once

#include <QByteArray>
#include <QList>

namespace vrx {

// One line of an 8-bit text file together with the break that ended it, so a rewrite can
// give back every untouched line exactly as it was.
struct ByteLine {
    QByteArray Text;
    QByteArray Break; // "\r\n", "\r", "\n", or empty for a last line without one
};

// A line ends at CR LF, a lone CR or a lone LF; a last line without a break is a line too,
// and a break at the very end adds no empty line.
QList<ByteLine> SplitByteLines(const QByteArray &data);

// The lines back as text, each with its own break.
QByteArray JoinByteLines(const QList<ByteLine> &lines);

} // namespace vrx
