#include "publish/InventoryRelease.h"

#include "manifest/Inventory.h"
#include "manifest/ManifestReader.h"
#include "publish/AtomicWrite.h"
#include "publish/Cli.h"
#include "publish/FileDigest.h"
#include "publish/PathRules.h"
#include "trust/Sha256.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>

#include <algorithm>

namespace vrx::publish {

namespace {

QString GlobPattern(const QString &glob) {
    QString pattern;
    for (qsizetype i = 0; i < glob.size(); ++i) {
        const QChar c = glob.at(i);
        if (c == u'*' && i + 1 < glob.size() && glob.at(i + 1) == u'*') {
            pattern += QStringLiteral(".*");
            ++i;
        } else if (c == u'*') {
            pattern += QStringLiteral("[^/]*");
        } else if (c == u'?') {
            pattern += QStringLiteral("[^/]");
        } else {
            pattern += QRegularExpression::escape(QString(c));
        }
    }
    return QRegularExpression::anchoredPattern(pattern);
}

class Excludes {
public:
    explicit Excludes(const QStringList &globs) {
        for (const QString &glob : globs) {
            Patterns.append({QRegularExpression(GlobPattern(glob)), !glob.contains(u'/')});
        }
    }

    bool Match(const QString &path) const {
        const QString name = path.mid(path.lastIndexOf(u'/') + 1);
        return std::any_of(Patterns.begin(), Patterns.end(), [&](const auto &pattern) {
            return pattern.first.match(pattern.second ? name : path).hasMatch();
        });
    }

private:
    QList<std::pair<QRegularExpression, bool>> Patterns; // bool: matched against the name
};

QStringList FilesBelow(const QString &folder) {
    const QString root = QDir(folder).absolutePath();
    QStringList files;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (!it.fileInfo().isSymLink()) {
            files << QDir(root).relativeFilePath(path);
        }
    }
    return files;
}

// The copies the server holds already: each digest with the places that declare it.
class ServerCopies {
public:
    ServerCopies(const ManifestDocument &manifest, const QString &updateFolder)
        : UpdateFolder(updateFolder) {
        ManifestReader reader(manifest.Bytes);
        while (reader.NextSection()) {
            if (reader.SectionName() == QLatin1String("inventory")) {
                const QString url = reader.SectionAttribute(QStringLiteral("url"));
                AddInventory(url, reader.SectionText()); // the text ends the element
                continue;
            }
            while (const std::optional<ManifestAction> action = reader.NextAction()) {
                const std::optional<QString> served = ServedPathOf(action->Url, action->Text);
                if (action->Type == ManifestAction::Kind::File && action->HasAllFacts() && served) {
                    Add(action->Facts->Sha256, action->Facts->Size, *served);
                }
            }
        }
    }

    // A place below the update folder that holds exactly these bytes, or nothing.
    std::optional<QString> Find(const FileDigest &digest) {
        for (const auto &[size, url] : Declared.value(QByteArray::fromHex(digest.Sha256Hex))) {
            if (size == digest.Size && Holds(url, digest)) {
                return url;
            }
        }
        return std::nullopt;
    }

private:
    void Add(const QByteArray &sha256, qint64 size, const QString &url) {
        Declared[sha256].append({size, url});
    }

    void AddInventory(const QString &url, const QString &text) {
        const std::optional<QString> path = ServedPathOf(url, text);
        if (!path) {
            return;
        }
        QFile file(UpdateFolder + *path);
        if (!file.open(QIODevice::ReadOnly)) {
            return; // check reports it; its copies are just not used
        }
        const Result<Inventory> inventory = ParseInventory(file.read(InventorySizeLimit));
        if (!inventory) {
            return;
        }
        for (const InventoryFile &listed : inventory->Files) {
            Add(listed.Sha256, listed.Size, QString::fromUtf8(listed.Url));
        }
    }

    bool Holds(const QString &url, const FileDigest &digest) {
        const QString path = UpdateFolder + url;
        if (QFileInfo(path).size() != digest.Size || !QFileInfo(path).isFile()) {
            return false;
        }
        auto known = Read.find(path);
        if (known == Read.end()) {
            known = Read.insert(path, DigestOfFile(path).Sha256Hex);
        }
        return *known == digest.Sha256Hex;
    }

    QString UpdateFolder;
    QHash<QByteArray, QList<std::pair<qint64, QString>>> Declared;
    QHash<QString, QByteArray> Read;
};

} // namespace

std::optional<QString> ExcludeProblem(const QString &pattern) {
    if (pattern.isEmpty()) {
        return QStringLiteral("an empty pattern");
    }
    if (pattern.startsWith(u'/') || pattern.contains(u'\\')) {
        return QStringLiteral("'%1' is no game path: they are relative, with / between names")
            .arg(pattern);
    }
    return std::nullopt;
}

InventoryPlan PlanInventory(const QString &newRoot, qint32 ver, const QStringList &excludes) {
    const Excludes excluded(excludes);
    InventoryPlan inventory;
    for (const QString &path : FilesBelow(newRoot)) {
        if (IsNeverInInventory(path.toUtf8())) {
            continue;
        }
        if (excluded.Match(path)) {
            ++inventory.Excluded;
            continue;
        }
        const QString url = QString::number(ver) + u'/' + path;
        // Launchers refuse an inventory as a whole for one line they cannot take: the very
        // rule they read it by, one line at a time, names the file.
        const Result<QByteArray> alone =
            WriteInventory({InventoryFile{QByteArray(32, '\0'), 0, url.toUtf8(), path.toUtf8()}});
        if (!alone) {
            inventory.Problems << path + QStringLiteral(" cannot be listed in the inventory (") +
                                      alone.Error() +
                                      QStringLiteral("); leave it out with --inventory-exclude");
        } else if (const auto why = FetchProblem(url)) {
            inventory.Problems << path + u' ' + *why;
        }
        inventory.Paths << path;
    }
    return inventory;
}

PublishedInventory PublishInventory(const InventoryPlan &inventory, const ReleasePlan &plan,
                                    const ManifestDocument &manifest, const QString &newRoot,
                                    const QString &updateFolder, qint32 ver) {
    QHash<QString, const PlannedAction *> published;
    qsizetype fileIndex = 0;
    for (const PlannedAction &action : plan.Actions) {
        if (action.Type == ManifestAction::Kind::File) {
            published.insert(plan.Files.at(fileIndex++), &action);
        }
    }
    const QString sourceRoot = QDir(newRoot).absolutePath() + u'/';
    ServerCopies copies(manifest, updateFolder);
    PublishedInventory result;
    result.Element.Ver = ver;
    result.Element.Url = QString::number(ver) + u'/';
    result.Element.Name = InventoryName;
    QList<InventoryFile> files;
    for (const QString &path : inventory.Paths) {
        FileDigest digest;
        QString url;
        if (const PlannedAction *action = published.value(path)) {
            digest = {action->Size, action->Sha256Hex};
            url = action->Url + action->Name;
        } else {
            digest = DigestOfFile(sourceRoot + path);
            if (const std::optional<QString> found = copies.Find(digest)) {
                url = *found;
            } else {
                url = result.Element.Url + path;
                digest = CopyWithDigest(sourceRoot + path, updateFolder + url);
                ++result.Copied;
            }
        }
        files << InventoryFile{QByteArray::fromHex(digest.Sha256Hex), digest.Size, url.toUtf8(),
                               path.toUtf8()};
    }
    const Result<QByteArray> text = WriteInventory(files);
    if (!text) {
        throw Failure(QStringLiteral("the inventory cannot be written: ") + text.Error());
    }
    const QString folder = updateFolder + result.Element.Url;
    if (!QDir().mkpath(folder)) {
        throw Failure(QStringLiteral("cannot create the folder %1").arg(folder));
    }
    WriteFileAtomically(folder + InventoryName, *text);
    Sha256 hash;
    hash.Update(*text);
    result.Element.Size = text->size();
    result.Element.Sha256Hex = hash.Final().toHex();
    result.Listed = int(files.size());
    return result;
}

} // namespace vrx::publish
