#pragma once

#include "platform/Folder.h"

#include <QByteArray>
#include <QByteArrayView>

#include <functional>

namespace vrx {

// A file inside a folder, opened for reading without following a link, so the bytes read are
// those of the file that lay there when it was opened, whatever the name holds later.
class ReadOnlyFile {
public:
    ReadOnlyFile() = default;
    ReadOnlyFile(const Folder &folder, const QByteArray &name, int *error = nullptr);
    ~ReadOnlyFile();
    ReadOnlyFile(ReadOnlyFile &&other) noexcept;
    ReadOnlyFile &operator=(ReadOnlyFile &&other) noexcept;
    ReadOnlyFile(const ReadOnlyFile &) = delete;
    ReadOnlyFile &operator=(const ReadOnlyFile &) = delete;

    bool IsOpen() const { return Fd != NoHandle; }
    NativeHandle Handle() const { return Fd; }
    EntryInfo Identity() const;
    // Hands the whole content, from its first byte, to feed piece by piece; 0 or the error.
    int ReadAll(const std::function<void(QByteArrayView)> &feed) const;

private:
    NativeHandle Fd = NoHandle;
};

} // namespace vrx
