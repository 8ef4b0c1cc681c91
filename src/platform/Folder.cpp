#include "platform/Folder.h"

#include "platform/FolderCalls.h"

#include <utility>

namespace vrx {

Folder::~Folder() {
    Close();
}

Folder::Folder(Folder &&other) noexcept
    : Fd(std::exchange(other.Fd, NoHandle)), Known(std::exchange(other.Known, {})) {}

Folder &Folder::operator=(Folder &&other) noexcept {
    if (this != &other) {
        Close();
        Fd = std::exchange(other.Fd, NoHandle);
        Known = std::exchange(other.Known, {});
    }
    return *this;
}

void Folder::Close() {
    if (Fd != NoHandle) {
        folders::CloseHandle(std::exchange(Fd, NoHandle));
    }
}

} // namespace vrx
