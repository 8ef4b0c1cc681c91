#include "core/ByteLines.h"

namespace vrx {

QList<ByteLine> SplitByteLines(const QByteArray &data) {
    QList<ByteLine> lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < data.size(); ++i) {
        const char c = data[i];
        if (c != '\r' && c != '\n') {
            continue;
        }
        const qsizetype breakLength =
            (c == '\r' && i + 1 < data.size() && data[i + 1] == '\n') ? 2 : 1;
        lines.append({data.mid(start, i - start), data.mid(i, breakLength)});
        i += breakLength - 1;
        start = i + 1;
    }
    if (start < data.size()) {
        lines.append({data.mid(start), QByteArray()});
    }
    return lines;
}

QByteArray JoinByteLines(const QList<ByteLine> &lines) {
    QByteArray data;
    for (const ByteLine &line : lines) {
        data += line.Text;
        data += line.Break;
    }
    return data;
}

} // namespace vrx
