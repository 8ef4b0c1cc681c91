#pragma once

#include <QByteArray>
#include <QString>

namespace vrx {

// Program arguments on Linux are bytes, not text: a name from a folder listing in another
// encoding is passed on as it was typed. These turn such bytes into text and back without
// losing one: UTF-8 reads as UTF-8, and any byte that is not part of valid UTF-8 becomes a lone
// surrogate U+DC80..U+DCFF, which no valid UTF-8 decodes to, so it turns back into that byte.
QString TextFromBytes(const QByteArray &bytes);
QByteArray BytesFromText(const QString &text);

} // namespace vrx
