/*
 * Damages an installed tree in ten known ways and checks files for damage or change. PlantFaults
 * spreads the faults over the tree, Plant carries out one of them, and Overwrite does those that
 * change bytes in place. StampOf and IsIntact work apart from these: one tells whether a file was
 * touched, the other whether its content matches the tree's digest.
 */
#include "BenchFaults.h"

#include "trust/Sha256.h"

#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vrx::bench {

namespace {

QByteArray Native(const QString &path) {
    return QFile::encodeName(path);
}

// Overwrites count bytes at offset (each one inverted, or zeroed), keeping the file's
// modification time when asked to: a fault the file's time does not give away.
bool Overwrite(const QString &path, qint64 offset, qint64 count, bool zero, bool keepTime) {
    struct stat before {};
    // Taken before the file is opened, since the write below changes the modification time.
    if (::stat(Native(path).constData(), &before) != 0) {
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite) || !file.seek(offset)) {
        return false;
    }
    QByteArray bytes = file.read(count);
    for (char &byte : bytes) {
        byte = zero ? char(0) : char(~byte);
    }
    if (!file.seek(offset) || file.write(bytes) != bytes.size()) {
        return false;
    }
    // Closed first, because bytes still in QFile's buffer would reach the file after utimensat and
    // set a new time.
    file.close();
    if (!keepTime) {
        return true;
    }
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    return ::utimensat(AT_FDCWD, Native(path).constData(), times, 0) == 0;
}

// The case numbers follow the order of the texts in FaultName; a change to one needs the same
// change in the other.
bool Plant(int fault, const QString &path, const QString &neighbour, qint64 size) {
    switch (fault) {
    case 0:
        return Overwrite(path, size / 2, 1, false, false);
    case 1:
        return ::truncate(Native(path).constData(), size / 2) == 0;
    case 2:
        return QFile::remove(path);
    case 3: {
        if (!QFile::remove(path) || !QDir().mkdir(path)) {
            return false;
        }
        QFile inside(path + QStringLiteral("/left.txt"));
        return inside.open(QIODevice::WriteOnly) && inside.write("x") == 1;
    }
    case 4:
        return QFile::remove(path) &&
               ::symlink(Native(neighbour).constData(), Native(path).constData()) == 0;
    case 5:
        return QFile::remove(path) && ::mkfifo(Native(path).constData(), 0644) == 0;
    case 6:
        return ::truncate(Native(path).constData(), 0) == 0;
    case 7: {
        QFile file(path);
        return file.open(QIODevice::Append) && file.write("!") == 1;
    }
    case 8:
        return Overwrite(path, size - 1, 1, false, true);
    case 9:
        return Overwrite(path, 0, 64 * 1024, true, true);
    }
    return false;
}

} // namespace

const char *FaultName(int fault) {
    static const char *const names[FaultCount] = {
        "one byte flipped",
        "cut to half its size",
        "missing",
        "a folder where the file was",
        "a link to another game file where the file was",
        "a FIFO where the file was",
        "emptied",
        "one byte longer",
        "last byte changed, size and time kept",
        "first 64 KiB zeroed, size and time kept",
    };
    return fault >= 0 && fault < FaultCount ? names[fault] : "?";
}

QList<TreeFile> PlantFaults(const QString &game, const QList<TreeFile> &files) {
    QList<TreeFile> damaged;
    // Twenty files keep the chosen ones at least two apart, so files[index + 1] exists and is not
    // damaged itself. With 25 files the indices are 0, 2, 5, 7 and so on to 22, and the link
    // replaces file 10 and points at file 11.
    if (files.size() < 2 * FaultCount) {
        return damaged;
    }
    for (int fault = 0; fault < FaultCount; ++fault) {
        const qsizetype index = fault * files.size() / FaultCount;
        const TreeFile &file = files[index];
        if (!Plant(fault, game + file.Path, game + files[index + 1].Path, file.Size)) {
            return {};
        }
        damaged << file;
    }
    return damaged;
}

Stamp StampOf(const QString &path) {
    struct stat st {};
    // lstat describes a link itself, not its target. A path it cannot look up gives the default
    // stamp, whose Size of -1 no existing file has.
    if (::lstat(Native(path).constData(), &st) != 0) {
        return {};
    }
    return {st.st_ino, qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
            qint64(st.st_size)};
}

bool IsIntact(const QString &path, const TreeFile &file) {
    struct stat st {};
    // The type is checked before the open, as opening a FIFO for reading can wait for a writer.
    // Comparing the size here also spares a file of the wrong length the hashing.
    if (::lstat(Native(path).constData(), &st) != 0 || !S_ISREG(st.st_mode) ||
        st.st_size != file.Size) {
        return false;
    }
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly)) {
        return false;
    }
    Sha256 digest;
    while (!in.atEnd()) {
        const QByteArray piece = in.read(4 * 1024 * 1024);
        // No bytes before the end mean a read error; without this return the loop might not end.
        if (piece.isEmpty()) {
            return false;
        }
        digest.Update(piece);
    }
    return digest.Final() == file.Sha256;
}

} // namespace vrx::bench
