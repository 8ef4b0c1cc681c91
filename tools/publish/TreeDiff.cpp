#include "publish/TreeDiff.h"

#include "platform/Folder.h"
#include "publish/Cli.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>

#include <optional>

namespace vrx::publish {

namespace {

enum class EntryType { File, Folder, Other };

// A name as the system stores it, each byte outside printable ASCII written as \xNN.
QString Shown(const QByteArray &raw) {
    QString shown;
    for (const char c : raw) {
        const auto byte = static_cast<unsigned char>(c);
        shown += byte >= 0x20 && byte < 0x7F
                     ? QString(QChar(byte))
                     : QStringLiteral("\\x%1").arg(byte, 2, 16, QChar(u'0'));
    }
    return shown;
}

// Entry names of one folder with their types; links are never followed, since what they
// point to is not part of the tree. A missing folder lists as empty. Names that are no text
// go to `unnamable` instead, never silently left out.
QMap<QString, EntryType> ListFolder(const QString &path, QStringList &unnamable) {
    QMap<QString, EntryType> entries;
    const QFileInfo folder(path);
    if (!folder.exists()) {
        return entries;
    }
    QDir dir(path);
    const Folder listed = Folder::Open(path);
    if (!dir.isReadable() || !listed.IsOpen()) {
        throw Failure(QStringLiteral("cannot list %1").arg(path));
    }
    for (const QByteArray &raw : listed.EntryNames()) {
        const QString name = QString::fromUtf8(raw);
        if (name.toUtf8() != raw || NativeName(name) != raw) {
            unnamable << Shown(raw);
        }
    }
    const QFileInfoList infos = dir.entryInfoList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort);
    for (const QFileInfo &info : infos) {
        if (!listed.Lookup(NativeName(info.fileName())).Exists()) {
            continue; // a name that did not survive the decoding: reported above
        }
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
        QStringList oldUnnamable;
        QStringList newUnnamable;
        const QMap<QString, EntryType> oldEntries =
            oldSide ? ListFolder(OldRoot + relative, oldUnnamable) : QMap<QString, EntryType>();
        const QMap<QString, EntryType> newEntries = ListFolder(NewRoot + relative, newUnnamable);
        const QString below = relative.isEmpty() ? QString() : relative + u'/';
        for (const QString &name : oldUnnamable) {
            Changes.Unnamable << OldRoot + below + name;
        }
        for (const QString &name : newUnnamable) {
            Changes.Unnamable << NewRoot + below + name;
        }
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
