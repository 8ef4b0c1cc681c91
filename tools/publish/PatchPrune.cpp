#include "publish/PatchPrune.h"

#include "core/Convert.h"
#include "manifest/ManifestReader.h"
#include "publish/Cli.h"
#include "publish/PatchPlaces.h"
#include "publish/PathRules.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <algorithm>

namespace vrx::publish {

namespace {

bool IsBlank(QStringView text) {
    return std::all_of(text.begin(), text.end(),
                       [](QChar c) { return c == u' ' || c == u'\t' || c == u'\r'; });
}

// The element with its whole line when nothing else stands on it, so no blank line is left.
TextRange WithItsLine(const QString &text, qsizetype from, qsizetype to) {
    const qsizetype lineStart = text.lastIndexOf(u'\n', from - 1) + 1;
    qsizetype lineEnd = text.indexOf(u'\n', to);
    if (lineEnd < 0) {
        lineEnd = text.size();
    }
    const QStringView view(text);
    if (lineStart > 0 && IsBlank(view.sliced(lineStart, from - lineStart)) &&
        IsBlank(view.sliced(to, lineEnd - to)) && lineEnd < text.size()) {
        return {lineStart, lineEnd + 1};
    }
    return {from, to};
}

QSet<QString> FilesNamed(const QByteArray &manifest) {
    QSet<QString> named;
    ManifestReader reader(manifest);
    while (reader.NextSection()) {
        while (const std::optional<ManifestAction> action = reader.NextAction()) {
            if (action->Type == ManifestAction::Kind::File) {
                if (const auto path = ServedPathOf(action->Url, action->Text)) {
                    named.insert(*path);
                }
            }
        }
    }
    return named;
}

} // namespace

PatchPrune PlanPatchPrune(const ManifestDocument &document, qint32 newVer, qint64 keep) {
    QList<qint32> numbers{newVer};
    ManifestReader reader(document.Bytes);
    while (reader.NextSection()) {
        if (reader.SectionName() == QLatin1String("files")) {
            if (const auto ver = TryStrToInt(reader.SectionAttribute(QStringLiteral("ver")))) {
                numbers << *ver;
            }
        }
    }
    std::sort(numbers.begin(), numbers.end(), std::greater<>());
    numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
    const QSet<qint32> kept(numbers.begin(),
                            numbers.begin() + qMin<qsizetype>(keep, numbers.size()));

    PatchPrune prune;
    QSet<QString> stays = FilesNamed(document.Bytes);
    QStringList going;
    for (const PatchPlace &place : FindPatches(document.Text)) {
        const auto ver = TryStrToInt(place.SectionVer);
        const bool pruned =
            place.SectionName == QLatin1String("files") && ver && !kept.contains(*ver);
        const std::optional<QString> path = ServedPathOf(place.Url, place.Text);
        if (!pruned) {
            if (path) {
                stays.insert(*path);
            }
            continue;
        }
        prune.Removals << WithItsLine(document.Text, place.From, place.To);
        // Only a patch's file goes: an element written by hand may name any file.
        if (path && path->endsWith(PatchNames::Suffix)) {
            going << *path;
        }
    }
    going.removeDuplicates();
    for (const QString &path : going) {
        if (!stays.contains(path)) {
            prune.ServedFiles << path;
        }
    }
    return prune;
}

void RemoveServedPatches(const QString &updateFolder, const QStringList &files) {
    const QString root = QDir::cleanPath(updateFolder);
    for (const QString &file : files) {
        const QString path = root + u'/' + file;
        if (!QFileInfo(path).isFile()) {
            continue;
        }
        if (!QFile::remove(path)) {
            PrintError(QStringLiteral("warning: cannot remove %1, which no manifest element "
                                      "names any more")
                           .arg(path));
            continue;
        }
        // The folders the patches lay in, as long as they are empty.
        for (QString folder = QFileInfo(path).absolutePath();
             folder.startsWith(root + u'/') && QDir().rmdir(folder);
             folder = QFileInfo(folder).absolutePath()) {
        }
    }
}

} // namespace vrx::publish
