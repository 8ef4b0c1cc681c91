#pragma once

#include <QString>
#include <QTemporaryDir>

namespace vrx::test {

// A real exFAT file system, which takes names that differ only in case for one entry: a
// small image formatted with mkfs.exfat, attached to a loop device and mounted with Debian's
// exfat-fuse. Unmounted and detached when this goes. Needs root, the two tools and /dev/fuse;
// elsewhere Mount says which was missing.
class ExfatDisk {
public:
    ExfatDisk() = default;
    ~ExfatDisk();
    ExfatDisk(const ExfatDisk &) = delete;
    ExfatDisk &operator=(const ExfatDisk &) = delete;

    // Large enough that downloads keep their free-space margin.
    bool Mount(qint64 bytes = 256 * 1024 * 1024);
    QString Problem() const { return Why; }
    QString Path() const { return Mounted ? MountPoint : QString(); }

private:
    QTemporaryDir Dir;
    QString MountPoint;
    QString LoopDevice;
    bool Mounted = false;
    QString Why;
};

// A folder mounted a second time at another place (mount --bind), unmounted when this goes.
// Mounted read-only, it refuses every write with EROFS, an administrator's too.
class BindMount {
public:
    BindMount() = default;
    ~BindMount();
    BindMount(const BindMount &) = delete;
    BindMount &operator=(const BindMount &) = delete;

    bool Mount(const QString &folder, const QString &at, bool readOnly = false);
    QString Problem() const { return Why; }

private:
    QString At;
    QString Why;
};

// A folder whose file system takes names that differ only in case for one entry: a real exFAT
// disk here; on Windows any folder, for Windows looks every name up without regard to case
// (Wine does the same on any disk).
class CaseFoldingFolder {
public:
    bool Make() {
#ifdef Q_OS_WIN
        Why = Dir.isValid() ? QString() : Dir.errorString();
        return Dir.isValid();
#else
        const bool mounted = Disk.Mount();
        Why = Disk.Problem();
        return mounted;
#endif
    }
    QString Problem() const {
        return Why;
    }
    QString Path() const {
#ifdef Q_OS_WIN
        return Dir.path();
#else
        return Disk.Path();
#endif
    }

private:
#ifdef Q_OS_WIN
    QTemporaryDir Dir;
#else
    ExfatDisk Disk;
#endif
    QString Why;
};

} // namespace vrx::test
