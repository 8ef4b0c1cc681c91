#include "platform/Writeback.h"

#ifdef Q_OS_LINUX
#include <fcntl.h>
#endif

namespace vrx {

void StartWriteback(int fileDescriptor, qint64 offset, qint64 length) {
#ifdef Q_OS_LINUX
    // Only a hint: a failure leaves the work to the final sync.
    (void)sync_file_range(fileDescriptor, offset, length, SYNC_FILE_RANGE_WRITE);
#else
    Q_UNUSED(fileDescriptor);
    Q_UNUSED(offset);
    Q_UNUSED(length);
#endif
}

} // namespace vrx
