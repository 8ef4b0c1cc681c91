#include "platform/SystemError.h"

#include "platform/WinFiles.h"

namespace vrx {

QString SystemMessage(int error) {
    wchar_t *text = nullptr;
    const DWORD size = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, DWORD(error), 0, reinterpret_cast<wchar_t *>(&text), 0, nullptr);
    QString message = size > 0 ? QString::fromWCharArray(text, int(size)) : QString();
    LocalFree(text);
    // The system ends its texts with a line break, which a log line cannot hold.
    message = message.trimmed();
    if (message.isEmpty()) {
        return QStringLiteral("System error %1").arg(error);
    }
    return message;
}

namespace SystemCode {
const int AlreadyExists = ERROR_ALREADY_EXISTS;
const int Busy = ERROR_BUSY;
const int IsFolder = ERROR_ACCESS_DENIED; // what Windows itself says of a folder opened as a file
const int BadHandle = ERROR_INVALID_HANDLE;
const int AccessDenied = ERROR_ACCESS_DENIED;
const int NotFolder = ERROR_DIRECTORY;
const int TooManyLinks = ERROR_CANT_RESOLVE_FILENAME;
const int NameTooLong = ERROR_FILENAME_EXCED_RANGE;
const int CrossesMount = ERROR_NOT_SAME_DEVICE;
const int Invalid = ERROR_INVALID_PARAMETER;
const int EndOfFile = ERROR_HANDLE_EOF;
} // namespace SystemCode

} // namespace vrx
