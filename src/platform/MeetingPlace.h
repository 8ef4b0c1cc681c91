#pragma once

#include "platform/Result.h"

#include <QByteArray>
#include <QString>

namespace vrx {

// Where the launchers that one user starts from one game folder find each other: a folder that
// only this user may enter, holding the lock the running launcher keeps, and the name of the
// local server it listens on (a socket in that folder; on Windows a named pipe of the user's).
// Another user can neither answer in the running launcher's place nor reach it.
struct MeetingPlace {
    QString LockFolder; // ends with the path delimiter
    QString ServerName;
};

// Fails with the reason when no such place can be had, for instance when the folder for it
// belongs to someone else or others may enter it.
Result<MeetingPlace> MeetingPlaceFor(const QString &gameFolder);

namespace meeting {

// The halves, one for each system.

// Who the current user is, to the system: the same text for every process of that user.
QByteArray UserIdentity();
// Makes (or finds) the folder `name` below the user's own private folder, enterable by the
// user alone; fails when an existing one is not so.
Result<QString> PrivateFolder(const QString &name);
// The local server's name for the place.
QString ServerName(const QString &lockFolder, const QString &key);

} // namespace meeting

} // namespace vrx
