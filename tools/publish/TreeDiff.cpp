#include "publish/TreeDiff.h"

#include "publish/Cli.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>

#include <optional>

namespace vrx::publish {

namespace {

enum class EntryType { File, Folder, Other };

// Entry names of one folder with their types; links are never followed, since what they
// point to is not part of the tree. A missing folder lists as empty.
QMap<QString, EntryType> ListFolder(const QString &path) {
    QMap<QString, EntryType> entries;
    const QFileInfo folder(path);
    if (!folder.exists()) {
        return entries;
    }
    QDir dir(path);
    if (!dir.isReadable()) {
        throw Failure(QStringLiteral("cannot list %1").arg(path));
    }
    const QFileInfoList infos = dir.entryInfoList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort);
    for (const QFileInfo &info : infos) {
        const EntryType type = info.isSymLink() ? EntryType::Other
                               : info.isDir()   ? EntryType::Folder
                               : info.isFile()  ? EntryType::File
                                                : EntryType::Other;
        entries.insert(info.fileName(), type);
    }
    return entries;
}

bool SameBytes(const QString &oldPath, const QString &newPath) {
    QFile oldFile(oldPath);
    QFile newFile(newPath);
    for (QFile *file : {&oldFile, &newFile}) {
        if (!file->open(QIODevice::ReadOnly)) {
            throw Failure(
                QStringLiteral("cannot read %1: %2").arg(file->fileName(), file->errorString()));
        }
    }
    if (oldFile.size() != newFile.size()) {
        return false;
    }
    constexpr qint64 Piece = 1 << 20;
    while (true) {
        const QByteArray oldPiece = oldFile.read(Piece);
        const QByteArray newPiece = newFile.read(Piece);
        for (QFile *file : {&oldFile, &newFile}) {
            if (file->error() != QFileDevice::NoError) {
                throw Failure(QStringLiteral("cannot read %1: %2")
                                  .arg(file->fileName(), file->errorString()));
            }
        }
        if (oldPiece != newPiece) {
            return false;
        }
        if (oldPiece.isEmpty()) {
            return true;
        }
    }
}

class Walk {
public:
    Walk(QString oldRoot, QString newRoot)
        : OldRoot(std::move(oldRoot)), NewRoot(std::move(newRoot)) {}

    // `oldSide` is false below a folder the old tree does not have.
    void Compare(const QString &relative, bool oldSide) {
        const QMap<QString, EntryType> oldEntries =
            oldSide ? ListFolder(OldRoot + relative) : QMap<QString, EntryType>();
        const QMap<QString, EntryType> newEntries = ListFolder(NewRoot + relative);
        QStringList names = oldEntries.keys() + newEntries.keys();
        names.sort();
        names.removeDuplicates();
        for (const QString &name : names) {
            const QString path = relative.isEmpty() ? name : relative + u'/' + name;
            const auto oldType = oldEntries.constFind(name);
            const auto newType = newEntries.constFind(name);
            const bool inOld = oldType != oldEntries.constEnd();
            const bool inNew = newType != newEntries.constEnd();
            if (inOld && *oldType == EntryType::Other) {
                Changes.Unpublishable << OldRoot + path;
            }
            if (inNew && *newType == EntryType::Other) {
                Changes.Unpublishable << NewRoot + path;
            }
            if ((inOld && *oldType == EntryType::Other) ||
                (inNew && *newType == EntryType::Other)) {
                continue;
            }
            CompareEntry(path, inOld ? std::optional(*oldType) : std::nullopt,
                         inNew ? std::optional(*newType) : std::nullopt);
        }
    }

    TreeChanges Changes;

private:
    void CompareEntry(const QString &path, std::optional<EntryType> oldType,
                      std::optional<EntryType> newType) {
        const bool oldFile = oldType == EntryType::File;
        const bool oldFolder = oldType == EntryType::Folder;
        const bool newFile = newType == EntryType::File;
        const bool newFolder = newType == EntryType::Folder;
        if (oldFile && newFile) {
            if (!SameBytes(OldRoot + path, NewRoot + path)) {
                Changes.ChangedFiles << path;
            }
            return;
        }
        if (oldFolder && newFolder) {
            return Compare(path, true);
        }
        if (oldFile) {
            Changes.RemovedFiles << path;
        } else if (oldFolder) {
            Changes.RemovedFolders << path;
        }
        if (newFile) {
            Changes.NewFiles << path;
        } else if (newFolder) {
            Changes.NewFolders << path;
            Compare(path, false);
        }
    }

    QString OldRoot;
    QString NewRoot;
};

} // namespace

TreeChanges DiffTrees(const QString &oldRoot, const QString &newRoot) {
    for (const QString &root : {oldRoot, newRoot}) {
        const QFileInfo info(root);
        if (!info.isDir()) {
            throw Failure(QStringLiteral("%1 is not a folder").arg(root));
        }
    }
    Walk walk(QDir(oldRoot).absolutePath() + u'/', QDir(newRoot).absolutePath() + u'/');
    walk.Compare(QString(), true);
    return walk.Changes;
}

} // namespace vrx::publish
