/*
 * Judges whether a path can be published: whether its text survives being written to a manifest
 * and read by a launcher, whether its address survives a URL parser, and whether it touches the
 * launcher's own files. The functions named for a problem return the end of a sentence that the
 * caller puts after the path, and nullopt when they have no objection. ServedPathOf works the
 * other way round: there nullopt is the refusal. Nothing here reads the disk or keeps state
 * between calls, so the checks may run in any order.
 */
#include "publish/PathRules.h"

#include "manifest/OwnNames.h"
#include "manifest/SafePath.h"

#include <QDir>
#include <QStringList>
#include <QUrl>

namespace vrx::publish {

namespace {

const QString LauncherName = QString::fromLatin1(OwnNames::Launcher);

bool IsXmlCharacter(char32_t c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
           (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

// Each word has to fit the phrase "an update that would %1 it" in OwnFileProblem's messages.
QString Verb(ManifestAction::Kind kind) {
    using Kind = ManifestAction::Kind;
    switch (kind) {
    case Kind::File:
        return QStringLiteral("write");
    case Kind::Delete:
        return QStringLiteral("delete");
    case Kind::Crdir:
        return QStringLiteral("create");
    case Kind::Remdir:
        return QStringLiteral("remove");
    case Kind::Rename:
    case Kind::Rendir:
        return QStringLiteral("move");
    }
    return {};
}

} // namespace

std::optional<QString> NameProblem(const QString &relativePath) {
    for (const char32_t c : relativePath.toUcs4()) {
        // The first test is stricter than XML: tab, line feed and carriage return pass
        // IsXmlCharacter but are refused in a name.
        if (c < 0x20 || c == 0x7F || !IsXmlCharacter(c)) {
            return QStringLiteral("holds a control character");
        }
    }
    if (relativePath.contains(u'\\')) {
        return QStringLiteral("holds a backslash, which launchers read as a folder separator");
    }
    // An empty path splits into one empty segment, so constLast() has something to read and the
    // blank check catches it.
    const QStringList segments = relativePath.split(u'/');
    if (segments.constLast().trimmed().isEmpty()) {
        return QStringLiteral("is a blank name, which launchers read as no name at all");
    }
    // The folder part goes in as "dir", the last segment as the element text: each must come
    // back from the launcher's path rules as it went in.
    const QString folder = segments.mid(0, segments.size() - 1).join(u'/');
    // "data/maps/a.pak" is tried as dir "data/maps\" and text "a.pak"; the two results must join
    // to the same path again.
    const QString dir = folder.isEmpty() ? QString() : folder + u'\\';
    const auto readDir = ManifestRelativePath(dir);
    const auto readName = ManifestRelativePath(segments.constLast());
    if (!readDir || !readName || *readDir + *readName != relativePath) {
        return QStringLiteral("is refused by launchers (it looks like a drive or an absolute "
                              "path)");
    }
    return std::nullopt;
}

std::optional<QString> FetchProblem(const QString &urlPath) {
    const QString path = QStringLiteral("/files/update/") + urlPath;
    const QUrl sent(QStringLiteral("http://update.invalid") + path);
    // With "7/a#b.txt" the parser takes "#b.txt" for a fragment and the path ends at "7/a";
    // "7/a%41.txt" arrives as "7/aA.txt". Both differ from what went in and are refused.
    const QString arrives =
        QUrl::fromEncoded(sent.toEncoded(), QUrl::StrictMode).path(QUrl::FullyDecoded);
    if (!sent.isValid() || arrives != path) {
        return QStringLiteral("cannot be fetched under this name (it would be asked for as %1)")
            .arg(arrives);
    }
    return std::nullopt;
}

std::optional<QString> OwnFileProblem(ManifestAction::Kind kind, const QString &relativePath) {
    using Kind = ManifestAction::Kind;
    // Players' game folders may lie on a file system that ignores case, and every Windows
    // player's does: a path is the launcher's own when any file system could take it for one.
    const OwnPath own = OwnPathOf(relativePath);
    // The spelling must match exactly: another letter case that still counts as the launcher falls
    // through to the refusal below.
    if (own == OwnPath::Launcher && kind == Kind::File && relativePath == LauncherName) {
        return std::nullopt;
    }
    if (own == OwnPath::Launcher || own == OwnPath::Kept || own == OwnPath::Settings) {
        return QStringLiteral("is the launcher's own file: launchers refuse an update that "
                              "would %1 it")
            .arg(Verb(kind));
    }
    const bool movesOrRemoves = kind == Kind::Remdir || kind == Kind::Rendir ||
                                kind == Kind::Rename || kind == Kind::Delete;
    if (own == OwnPath::SettingsFolder && movesOrRemoves) {
        return QStringLiteral("holds the launcher's settings: launchers refuse an update that "
                              "would %1 it")
            .arg(Verb(kind));
    }
    if (kind == Kind::Remdir && (relativePath.isEmpty() || relativePath == QLatin1String("."))) {
        return QStringLiteral("is the whole game folder");
    }
    return std::nullopt;
}

std::optional<QString> ServedPathOf(const QString &url, const QString &text) {
    const std::optional<QString> name = ManifestRelativePath(text);
    // The name must be a bare file name; folders belong in the url.
    if (!IsSafeUrlPath(url) || !name || name->isEmpty() || name->contains(u'/')) {
        return std::nullopt;
    }
    // Cleaning gives one spelling per place, so that results can be compared as strings.
    return QDir::cleanPath(url + *name);
}

bool IsLauncherPath(const QString &relativePath) {
    return relativePath == LauncherName;
}

} // namespace vrx::publish
