#pragma once

#include "platform/NativeHandle.h"
#include "platform/Result.h"

#include <QByteArrayView>

namespace vrx {

// An open file seen as memory: the system pages its bytes in and out as they are touched, so a
// file of gigabytes costs the process page cache, not memory of its own. A mapping made for
// writing has its whole size reserved on the disk first: writing into it can never meet a full
// disk, which a mapped write could only report by ending the process.
class MappedFile {
public:
    MappedFile() = default;
    ~MappedFile();
    MappedFile(MappedFile &&other) noexcept;
    MappedFile &operator=(MappedFile &&other) noexcept;
    MappedFile(const MappedFile &) = delete;
    MappedFile &operator=(const MappedFile &) = delete;

    // The first size bytes of a file open for reading (the file must hold them).
    static Result<MappedFile> ForReading(NativeHandle file, qint64 size);
    // A file open for reading and writing, made exactly size bytes long, its space reserved,
    // and mapped for writing.
    static Result<MappedFile> ForWriting(NativeHandle file, qint64 size);

    QByteArrayView Bytes() const { return {static_cast<const char *>(Address), Length}; }
    char *Writable() const { return Writes ? static_cast<char *>(Address) : nullptr; }
    qint64 Size() const { return Length; }

    // Hands what was written to the system to write out, so that the file's own flush finds
    // every page; gives the reason when that failed.
    Status Flush() const;
    // Lets go of the mapping (a file mapped on Windows can be neither renamed over nor removed).
    void Unmap();

private:
    static Result<MappedFile> Map(NativeHandle file, qint64 size, bool writes);

    void *Address = nullptr;
    qint64 Length = 0;
    NativeHandle Mapping = NoHandle; // what the view was made from, where the system has one
    bool Writes = false;
};

} // namespace vrx
