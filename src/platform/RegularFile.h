#pragma once

#include <QByteArray>
#include <QString>

namespace vrx {

// A whole file the player keeps (settings, configuration, desktop files), read only when it is
// a regular file, a link to one included. A FIFO, socket or device at the path is never opened
// for reading: the read could wait for ever, or never end.
struct FileContent {
    enum class Kind { Read, Missing, Special, Failed };

    Kind Result = Kind::Missing;
    QByteArray Bytes;
    int Error = 0;       // Failed: the system's code
    bool Opened = false; // Failed: the file was open, its reading failed

    bool IsRead() const { return Result == Kind::Read; }
};

FileContent ReadRegularFile(const QString &path);

// True when something other than a regular file or folder (a link followed) lies at the path.
bool IsSpecialFile(const QString &path);

// When a symbolic link lies at the path: where it leads, every link on the way resolved; empty
// when there is none or it leads nowhere.
QString LinkedPath(const QString &path);

} // namespace vrx
