#include "update/SafePath.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>

#include <sys/stat.h>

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

// lstat: a dangling link still counts as present, so the walk below stops at it and
// the resolution fails instead of quietly treating the link as a folder still to come.
bool Present(const QString &path) {
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

QString Join(const QString &folder, const QString &rest) {
    if (rest.isEmpty()) {
        return folder;
    }
    return folder.endsWith(u'/') ? folder + rest : folder + u'/' + rest;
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

QString ResolvedLocation(const QString &path, bool followLast) {
    QString existing = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    QStringList missing;
    if (!followLast) {
        const QFileInfo info(existing);
        if (info.fileName().isEmpty()) {
            return existing; // the root itself
        }
        missing.prepend(info.fileName());
        existing = info.path();
    }
    while (!Present(existing)) {
        const QFileInfo info(existing);
        if (info.fileName().isEmpty()) {
            break; // reached the root
        }
        missing.prepend(info.fileName());
        existing = info.path();
    }
    const QString canonical = QFileInfo(existing).canonicalFilePath();
    if (canonical.isEmpty()) {
        return {};
    }
    return Join(canonical, missing.join(u'/'));
}

bool LiesWithin(const QString &base, const QString &path, bool followLast) {
    // The base folder itself may well be a link (a mod folder kept elsewhere); it is trusted.
    if (QDir::cleanPath(QFileInfo(path).absoluteFilePath()) ==
        QDir::cleanPath(QFileInfo(base).absoluteFilePath())) {
        return true;
    }
    const QString folder = ResolvedLocation(base, true);
    const QString location = ResolvedLocation(path, followLast);
    if (folder.isEmpty() || location.isEmpty()) {
        return false;
    }
    const QString prefix = folder.endsWith(u'/') ? folder : folder + u'/';
    return location == folder || location.startsWith(prefix);
}

} // namespace vrx
