#include "support/SmallDisk.h"

namespace vrx::test {

// Windows mounts no small disk for a test; the tests that need one skip.

SmallDisk::~SmallDisk() = default;

bool SmallDisk::Mount(qint64) {
    Why = QStringLiteral("a small tmpfs disk is a Linux facility");
    return false;
}

qint64 SmallDisk::FreeBytes() const {
    return -1;
}

bool SmallDisk::FillUp(const QString &) {
    return false;
}

} // namespace vrx::test
