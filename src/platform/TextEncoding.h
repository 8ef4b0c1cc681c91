#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace vrx {

// Text in an encoding named as XML declarations and HTTP name them ("windows-1251", "cp1251",
// "ISO-8859-5", "KOI8-R", "UTF-8", ...). Where Qt's own codecs do not know a name (a Windows
// build has no ICU), the system's code page tables convert it. Nothing when the name is
// unknown here, when a byte is not valid in it, or when a character cannot be written in it
// exactly (no look-alike stands in for it).
std::optional<QString> DecodeText(const QByteArray &bytes, const QString &encoding);
std::optional<QByteArray> EncodeText(const QString &text, const QString &encoding);

} // namespace vrx
