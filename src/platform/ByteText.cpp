#include "platform/ByteText.h"

namespace vrx {

namespace {

constexpr char16_t EscapeBase = 0xDC00; // + a byte of 0x80..0xFF

// The length of the valid UTF-8 sequence at the start of bytes, and its code point; 0 when the
// first byte starts none (a stray continuation, an overlong form, a surrogate, past U+10FFFF,
// cut short).
qsizetype ValidSequence(const unsigned char *bytes, qsizetype available, char32_t &codePoint) {
    const unsigned char lead = bytes[0];
    qsizetype length = 0;
    char32_t minimum = 0;
    if (lead < 0x80) {
        codePoint = lead;
        return 1;
    }
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        minimum = 0x80;
        codePoint = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        minimum = 0x800;
        codePoint = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        minimum = 0x10000;
        codePoint = lead & 0x07;
    } else {
        return 0;
    }
    if (available < length) {
        return 0;
    }
    for (qsizetype i = 1; i < length; ++i) {
        if ((bytes[i] & 0xC0) != 0x80) {
            return 0;
        }
        codePoint = (codePoint << 6) | (bytes[i] & 0x3F);
    }
    if (codePoint < minimum || codePoint > 0x10FFFF ||
        (codePoint >= 0xD800 && codePoint <= 0xDFFF)) {
        return 0;
    }
    return length;
}

bool IsEscapedByte(const QString &text, qsizetype at) {
    const char16_t unit = text.at(at).unicode();
    const bool afterHigh = at > 0 && text.at(at - 1).isHighSurrogate();
    return unit >= EscapeBase + 0x80 && unit <= EscapeBase + 0xFF && !afterHigh;
}

} // namespace

QString TextFromBytes(const QByteArray &bytes) {
    QString text;
    text.reserve(bytes.size());
    const auto *data = reinterpret_cast<const unsigned char *>(bytes.constData());
    for (qsizetype at = 0; at < bytes.size();) {
        char32_t codePoint = 0;
        const qsizetype length = ValidSequence(data + at, bytes.size() - at, codePoint);
        if (length == 0) {
            text.append(QChar(char16_t(EscapeBase + data[at])));
            ++at;
            continue;
        }
        // By hand: QString::fromUcs4 would take a U+FEFF at the start for a byte-order mark.
        if (QChar::requiresSurrogates(codePoint)) {
            text.append(QChar(QChar::highSurrogate(codePoint)));
            text.append(QChar(QChar::lowSurrogate(codePoint)));
        } else {
            text.append(QChar(char16_t(codePoint)));
        }
        at += length;
    }
    return text;
}

QByteArray BytesFromText(const QString &text) {
    QByteArray bytes;
    bytes.reserve(text.size());
    qsizetype runStart = 0;
    for (qsizetype at = 0; at < text.size(); ++at) {
        if (IsEscapedByte(text, at)) {
            bytes += QStringView(text).mid(runStart, at - runStart).toUtf8();
            bytes += char(text.at(at).unicode() - EscapeBase);
            runStart = at + 1;
        }
    }
    bytes += QStringView(text).mid(runStart).toUtf8();
    return bytes;
}

QString ShownText(const QString &text) {
    QString shown = text;
    for (qsizetype at = 0; at < shown.size(); ++at) {
        if (IsEscapedByte(text, at)) {
            shown[at] = QChar::ReplacementCharacter;
        }
    }
    return shown;
}

} // namespace vrx
