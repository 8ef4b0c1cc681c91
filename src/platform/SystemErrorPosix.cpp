#include "platform/SystemError.h"

#include <cerrno>
#include <cstring>

namespace vrx {

namespace {

// The XSI form of strerror_r fills the buffer and gives 0; the GNU form gives the text, which
// may lie elsewhere. Either way the text is the caller's own, never a buffer shared by threads.
[[maybe_unused]] const char *MessageText(int result, const char *buffer) {
    return result == 0 ? buffer : nullptr;
}
[[maybe_unused]] const char *MessageText(const char *result, const char *) {
    return result;
}

} // namespace

// Worker threads report system errors too (a digest's second core, a section's sync), so the
// wording comes from the reentrant forms, never from strerror's shared buffer.
QString SystemMessage(int error) {
    char buffer[256] = {};
#if defined(_WIN32)
    const char *text = strerror_s(buffer, sizeof buffer, error) == 0 ? buffer : nullptr;
#else
    const char *text = MessageText(strerror_r(error, buffer, sizeof buffer), buffer);
#endif
    return text ? QString::fromLocal8Bit(text) : QStringLiteral("error %1").arg(error);
}

namespace SystemCode {
const int AlreadyExists = EEXIST;
const int Busy = EBUSY;
const int IsFolder = EISDIR;
const int BadHandle = EBADF;
const int AccessDenied = EACCES;
const int NotFolder = ENOTDIR;
const int TooManyLinks = ELOOP;
const int NameTooLong = ENAMETOOLONG;
const int CrossesMount = EXDEV;
const int Invalid = EINVAL;
const int EndOfFile = EIO;
} // namespace SystemCode

} // namespace vrx
