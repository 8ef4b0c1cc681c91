#include "platform/MappedFile.h"

#include "platform/AtomicFileCalls.h"
#include "platform/MappedFileCalls.h"
#include "platform/SystemError.h"

#include <utility>

namespace vrx {

MappedFile::~MappedFile() {
    Unmap();
}

MappedFile::MappedFile(MappedFile &&other) noexcept
    : Address(std::exchange(other.Address, nullptr)), Length(std::exchange(other.Length, 0)),
      Mapping(std::exchange(other.Mapping, NoHandle)), Writes(std::exchange(other.Writes, false)) {}

MappedFile &MappedFile::operator=(MappedFile &&other) noexcept {
    if (this != &other) {
        Unmap();
        Address = std::exchange(other.Address, nullptr);
        Length = std::exchange(other.Length, 0);
        Mapping = std::exchange(other.Mapping, NoHandle);
        Writes = std::exchange(other.Writes, false);
    }
    return *this;
}

Result<MappedFile> MappedFile::Map(NativeHandle file, qint64 size, bool writes) {
    if (file == NoHandle || size < 0) {
        return Failure{SystemMessage(SystemCode::BadHandle)};
    }
    MappedFile mapped;
    mapped.Writes = writes;
    if (size == 0) {
        return mapped; // nothing to map, and no system maps nothing
    }
    if (const int error = maps::MapView(file, size, writes, &mapped.Address, &mapped.Mapping)) {
        return Failure{SystemMessage(error)};
    }
    mapped.Length = size;
    return mapped;
}

Result<MappedFile> MappedFile::ForReading(NativeHandle file, qint64 size) {
    const EntryInfo opened = files::Describe(file);
    // A mapped page past the file's end cannot be read: the process would end.
    if (!opened.IsFile() || opened.Size < size) {
        return Failure{SystemMessage(opened.Exists() ? SystemCode::EndOfFile : opened.Error)};
    }
    return Map(file, size, false);
}

Result<MappedFile> MappedFile::ForWriting(NativeHandle file, qint64 size) {
    // Reserved before the size is set, so no page of the mapping is without its disk space.
    if (const int error = files::Reserve(file, size)) {
        return Failure{SystemMessage(error)};
    }
    if (const int error = files::SetSize(file, size)) {
        return Failure{SystemMessage(error)};
    }
    return Map(file, size, true);
}

Status MappedFile::Flush() const {
    if (Writes && Length > 0) {
        if (const int error = maps::FlushView(Address, Length)) {
            return Failure{SystemMessage(error)};
        }
    }
    return {};
}

void MappedFile::Unmap() {
    if (Address || Mapping != NoHandle) {
        maps::Unmap(Address, Length, Mapping);
    }
    Address = nullptr;
    Length = 0;
    Mapping = NoHandle;
}

} // namespace vrx
