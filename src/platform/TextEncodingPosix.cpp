#include "platform/TextEncoding.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace vrx {

std::optional<QString> DecodeText(const QByteArray &bytes, const QString &encoding) {
    // A U+FEFF at the start is a character of the text like any other: the callers take a
    // byte-order mark off the file themselves, and a name may begin with one.
    QStringDecoder decoder(encoding.toLatin1().constData(),
                           QStringDecoder::Flag::ConvertInitialBom);
    if (!decoder.isValid()) {
        return std::nullopt;
    }
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) {
        return std::nullopt;
    }
    return text;
}

std::optional<QByteArray> EncodeText(const QString &text, const QString &encoding) {
    QStringEncoder encoder(encoding.toLatin1().constData());
    if (!encoder.isValid()) {
        return std::nullopt;
    }
    QByteArray bytes = encoder.encode(text);
    if (encoder.hasError()) {
        return std::nullopt;
    }
    return bytes;
}

} // namespace vrx
