#include "platform/MappedFileCalls.h"

#include <windows.h>

namespace vrx::maps {

int MapView(NativeHandle file, qint64 size, bool writes, void **address, NativeHandle *mapping) {
    ULARGE_INTEGER whole{};
    whole.QuadPart = quint64(size);
    HANDLE section = CreateFileMappingW(reinterpret_cast<HANDLE>(file), nullptr,
                                        writes ? PAGE_READWRITE : PAGE_READONLY, whole.HighPart,
                                        whole.LowPart, nullptr);
    if (!section) {
        return int(GetLastError());
    }
    void *view =
        MapViewOfFile(section, writes ? FILE_MAP_WRITE : FILE_MAP_READ, 0, 0, SIZE_T(size));
    if (!view) {
        const int error = int(GetLastError());
        CloseHandle(section);
        return error;
    }
    *address = view;
    *mapping = reinterpret_cast<NativeHandle>(section);
    return 0;
}

int Unmap(void *address, qint64, NativeHandle mapping) {
    int error = 0;
    if (address && !UnmapViewOfFile(address)) {
        error = int(GetLastError());
    }
    if (mapping != NoHandle && !CloseHandle(reinterpret_cast<HANDLE>(mapping))) {
        error = error ? error : int(GetLastError());
    }
    return error;
}

int FlushView(void *address, qint64 size) {
    return FlushViewOfFile(address, SIZE_T(size)) ? 0 : int(GetLastError());
}

} // namespace vrx::maps
