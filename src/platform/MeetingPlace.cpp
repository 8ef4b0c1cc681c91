#include "platform/MeetingPlace.h"

#include "platform/Folder.h"

#include <QCryptographicHash>

namespace vrx {

Result<MeetingPlace> MeetingPlaceFor(const QString &gameFolder) {
    // The folder by its identity on the disk, not by its spelling: a link, another letter case
    // or a short name on Windows leads to the same launcher.
    const Folder folder = Folder::Open(gameFolder);
    const FolderKey key = folder.Key();
    if (!key.Known) {
        return Failure{QStringLiteral("the game folder cannot be told apart: ") + gameFolder};
    }
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(meeting::UserIdentity());
    hash.addData(QByteArrayLiteral("\n"));
    hash.addData(QByteArray::number(key.Device) + ':' + QByteArray::number(key.Inode));
    // Short: a socket's whole path must fit in about a hundred bytes.
    const QString name = QString::fromLatin1(hash.result().left(10).toHex());
    const Result<QString> lockFolder = meeting::PrivateFolder(name);
    if (!lockFolder) {
        return Failure{lockFolder.Error()};
    }
    return MeetingPlace{*lockFolder, meeting::ServerName(*lockFolder, name)};
}

} // namespace vrx
