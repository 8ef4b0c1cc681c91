#include "platform/SystemError.h"

#include <cstring>

namespace vrx {

QString SystemMessage(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace vrx
