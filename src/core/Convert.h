#pragma once

#include <QString>

#include <optional>

namespace vrx {

// Integer text as the run-time library reads it: optional leading blanks, an optional sign,
// then decimal digits or hexadecimal digits behind "$", "x", "X", "0x" or "0X".
// The whole text must be used and the value must fit 32 bits.
std::optional<qint32> TryStrToInt(const QString &text);

// As TryStrToInt, but throws LauncherError("'<text>' is not a valid integer value").
qint32 StrToInt(const QString &text);

} // namespace vrx
