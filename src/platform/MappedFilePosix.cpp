#include "platform/MappedFileCalls.h"

#include <cerrno>
#include <sys/mman.h>

namespace vrx::maps {

int MapView(NativeHandle file, qint64 size, bool writes, void **address, NativeHandle *mapping) {
    void *view = ::mmap(nullptr, size_t(size), writes ? PROT_READ | PROT_WRITE : PROT_READ,
                        MAP_SHARED, int(file), 0);
    if (view == MAP_FAILED) {
        return errno;
    }
    *address = view;
    *mapping = NoHandle;
    return 0;
}

int Unmap(void *address, qint64 size, NativeHandle) {
    return address && ::munmap(address, size_t(size)) != 0 ? errno : 0;
}

int FlushView(void *address, qint64 size) {
    return ::msync(address, size_t(size), MS_ASYNC) != 0 ? errno : 0;
}

} // namespace vrx::maps
