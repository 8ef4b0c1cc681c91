#include "manifest/SafePath.h"

namespace vrx {

namespace {

bool IsSeparator(QChar c) {
    return c == u'/' || c == u'\\';
}

bool HasParentSegment(const QString &text) {
    qsizetype start = 0;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i == text.size() || IsSeparator(text[i])) {
            if (i - start == 2 && text[start] == u'.' && text[start + 1] == u'.') {
                return true;
            }
            start = i + 1;
        }
    }
    return false;
}

bool IsAsciiLetter(QChar c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

bool StartsWithDriveLetter(const QString &text) {
    return text.size() >= 2 && text.at(1) == u':' && IsAsciiLetter(text.at(0));
}

bool StartsWithSeparator(const QString &text) {
    return !text.isEmpty() && IsSeparator(text.front());
}

// "scheme:" as a URL would start: a letter, then letters, digits, "+", "-" or ".", then ":".
bool StartsWithScheme(const QString &text) {
    if (text.isEmpty() || !IsAsciiLetter(text.front())) {
        return false;
    }
    for (qsizetype i = 1; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u':') {
            return true;
        }
        if (!IsAsciiLetter(c) && !(c >= u'0' && c <= u'9') && c != u'+' && c != u'-' && c != u'.') {
            return false;
        }
    }
    return false;
}

} // namespace

std::optional<QString> ManifestRelativePath(const QString &text) {
    if (StartsWithSeparator(text) || StartsWithDriveLetter(text) || HasParentSegment(text)) {
        return std::nullopt;
    }
    return QString(text).replace(u'\\', u'/');
}

bool IsSafeUrlPath(const QString &text) {
    return !StartsWithSeparator(text) && !HasParentSegment(text) && !StartsWithScheme(text);
}

} // namespace vrx
