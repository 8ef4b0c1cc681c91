#pragma once

#include <QCryptographicHash>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QString>

namespace vrx::test {

// Every entry below a folder by its path relative to the folder: a file by the digest of its
// content, a folder as such, a link by its target, never followed, a special file as such. Two
// snapshots that compare equal are trees that hold the same bytes.
inline QMap<QString, QByteArray> TreeSnapshot(const QString &folder) {
    QMap<QString, QByteArray> entries;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    // The iterator names entries with "/" whatever the folder was spelled with.
    const QString root = QDir::fromNativeSeparators(folder);
    const qsizetype prefix = root.endsWith(u'/') ? root.size() : root.size() + 1;
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = path.mid(prefix);
        if (it.fileInfo().isSymLink()) {
            entries.insert(relative, "link:" + it.fileInfo().symLinkTarget().toUtf8());
        } else if (it.fileInfo().isDir()) {
            entries.insert(relative + u'/', "folder");
        } else if (!it.fileInfo().isFile()) {
            entries.insert(relative, "special"); // a FIFO or device: never opened
        } else {
            QFile file(path);
            file.open(QIODevice::ReadOnly);
            entries.insert(relative,
                           QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256));
        }
    }
    return entries;
}

} // namespace vrx::test
