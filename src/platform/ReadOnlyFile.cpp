#include "platform/ReadOnlyFile.h"

#include "platform/AtomicFileCalls.h"
#include "platform/SystemError.h"

#include <utility>
#include <vector>

namespace vrx {

namespace {

constexpr qint64 PieceSize = 256 * 1024;

} // namespace

ReadOnlyFile::~ReadOnlyFile() {
    if (Fd != NoHandle) {
        files::Close(Fd);
    }
}

ReadOnlyFile::ReadOnlyFile(ReadOnlyFile &&other) noexcept : Fd(std::exchange(other.Fd, NoHandle)) {}

ReadOnlyFile &ReadOnlyFile::operator=(ReadOnlyFile &&other) noexcept {
    if (this != &other) {
        if (Fd != NoHandle) {
            files::Close(Fd);
        }
        Fd = std::exchange(other.Fd, NoHandle);
    }
    return *this;
}

int ReadOnlyFile::ReadAll(const std::function<void(QByteArrayView)> &feed) const {
    if (Fd == NoHandle) {
        return SystemCode::BadHandle;
    }
    std::vector<char> buffer(PieceSize);
    for (qint64 offset = 0;;) {
        qint64 count = 0;
        if (const int error = files::ReadAt(Fd, buffer.data(), PieceSize, offset, &count)) {
            return error;
        }
        if (count == 0) {
            return 0;
        }
        feed(QByteArrayView(buffer.data(), count));
        offset += count;
    }
}

} // namespace vrx
