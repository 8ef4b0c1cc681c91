#include "platform/TextEncoding.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace vrx {

std::optional<QString> DecodeText(const QByteArray &bytes, const QString &encoding) {
    QStringDecoder decoder(encoding.toLatin1().constData());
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
