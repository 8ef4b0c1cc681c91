#pragma once

#include <QByteArrayView>
#include <QString>

#include <optional>

namespace vrx {

// Integer text as the run-time library reads it: optional leading blanks, an optional sign,
// then decimal digits or hexadecimal digits behind "$", "x", "X", "0x" or "0X".
// The whole text must be used and the value must fit 32 bits.
std::optional<qint32> TryStrToInt(const QString &text);

// As TryStrToInt, but throws LauncherError("'<text>' is not a valid integer value").
qint32 StrToInt(const QString &text);

// UTF-8 bytes as text with every character kept. QString::fromUtf8 drops a U+FEFF at the start,
// so a value or name that begins with one would come back shorter than it was written.
QString Utf8Text(QByteArrayView bytes);

} // namespace vrx
