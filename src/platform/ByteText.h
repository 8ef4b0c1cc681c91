#pragma once

#include <QByteArray>
#include <QString>

namespace vrx {

// Names on Linux are bytes, not text: a folder, a file, an argument or a word of a process may
// be in another encoding, or in none. These are the one rule by which such bytes become text
// and back, for paths (NativeName, DecodedName), arguments and process words alike, without
// losing one: UTF-8 reads as UTF-8, and any byte that is not part of valid UTF-8 becomes a lone
// surrogate U+DC80..U+DCFF, which no valid UTF-8 decodes to, so it turns back into that byte.
QString TextFromBytes(const QByteArray &bytes);
QByteArray BytesFromText(const QString &text);

// The text a person is shown for text that may hold kept bytes (the log, a box, a caption):
// each kept byte becomes U+FFFD, as a viewer would draw it. Only for showing, or for comparing
// names loosely: what it gives names nothing on disk.
QString ShownText(const QString &text);

} // namespace vrx
