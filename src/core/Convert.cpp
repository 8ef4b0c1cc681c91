#include "core/Convert.h"

#include "core/LauncherError.h"

#include <QStringDecoder>

namespace vrx {

namespace {

int HexDigitValue(QChar c) {
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9') {
        return u - u'0';
    }
    if (u >= u'a' && u <= u'f') {
        return u - u'a' + 10;
    }
    if (u >= u'A' && u <= u'F') {
        return u - u'A' + 10;
    }
    return -1;
}

bool IsDecimalDigit(QChar c) {
    return c.unicode() >= u'0' && c.unicode() <= u'9';
}

} // namespace

std::optional<qint32> TryStrToInt(const QString &text) {
    qsizetype pos = 0;
    const qsizetype size = text.size();
    while (pos < size && text[pos] == u' ') {
        ++pos;
    }
    bool negative = false;
    if (pos < size && (text[pos] == u'-' || text[pos] == u'+')) {
        negative = text[pos] == u'-';
        ++pos;
    }

    bool hex = false;
    if (pos < size && (text[pos] == u'$' || text[pos] == u'x' || text[pos] == u'X')) {
        hex = true;
        ++pos;
    } else if (pos + 1 < size && text[pos] == u'0' &&
               (text[pos + 1] == u'x' || text[pos + 1] == u'X')) {
        hex = true;
        pos += 2;
    }
    if (pos >= size) {
        return std::nullopt; // no digits at all
    }

    // Accumulated in 64 bits so that overflow is seen before it happens.
    quint64 magnitude = 0;
    for (; pos < size; ++pos) {
        if (hex) {
            const int digit = HexDigitValue(text[pos]);
            if (digit < 0) {
                return std::nullopt;
            }
            magnitude = magnitude * 16 + quint64(digit);
            // A hexadecimal number is a 32-bit pattern: $FFFFFFFF is -1, anything wider fails.
            if (magnitude > 0xFFFFFFFFull) {
                return std::nullopt;
            }
        } else {
            if (!IsDecimalDigit(text[pos])) {
                return std::nullopt;
            }
            magnitude = magnitude * 10 + quint64(text[pos].unicode() - u'0');
            if (magnitude > 0x80000000ull) {
                return std::nullopt;
            }
        }
    }

    if (hex) {
        const quint32 pattern = quint32(magnitude);
        return qint32(negative ? quint32(0u - pattern) : pattern);
    }
    if (!negative && magnitude > 0x7FFFFFFFull) {
        return std::nullopt;
    }
    const qint64 value = negative ? -qint64(magnitude) : qint64(magnitude);
    return qint32(value);
}

qint32 StrToInt(const QString &text) {
    if (const auto value = TryStrToInt(text)) {
        return *value;
    }
    throw LauncherError(QStringLiteral("'%1' is not a valid integer value").arg(text));
}

QString Utf8Text(QByteArrayView bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless |
                                                     QStringDecoder::Flag::ConvertInitialBom);
    return decoder.decode(bytes);
}

} // namespace vrx
