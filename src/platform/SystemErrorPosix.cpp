#include "platform/SystemError.h"

#include <cerrno>
#include <cstring>

namespace vrx {

QString SystemMessage(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

namespace SystemCode {
const int AlreadyExists = EEXIST;
const int Busy = EBUSY;
const int IsFolder = EISDIR;
const int BadHandle = EBADF;
} // namespace SystemCode

} // namespace vrx
