#include "update/SafePath.h"

#include <QRegularExpression>
#include <QStringList>

namespace vrx {

namespace {

bool HasParentSegment(const QString &text) {
    static const QRegularExpression separators(QStringLiteral("[/\\\\]"));
    const QStringList segments = text.split(separators);
    return segments.contains(QStringLiteral(".."));
}

bool StartsWithDriveLetter(const QString &text) {
    return text.size() >= 2 && text.at(1) == u':' && text.at(0).isLetter() &&
           text.at(0).unicode() < 128;
}

bool StartsWithSeparator(const QString &text) {
    return text.startsWith(u'/') || text.startsWith(u'\\');
}

} // namespace

std::optional<QString> ManifestRelativePath(const QString &text) {
    if (StartsWithSeparator(text) || StartsWithDriveLetter(text) || HasParentSegment(text)) {
        return std::nullopt;
    }
    return QString(text).replace(u'\\', u'/');
}

bool IsSafeUrlPath(const QString &text) {
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*:"));
    return !StartsWithSeparator(text) && !HasParentSegment(text) && !scheme.match(text).hasMatch();
}

} // namespace vrx
