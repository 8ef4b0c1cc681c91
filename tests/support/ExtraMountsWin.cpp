#include "support/ExtraMounts.h"

namespace vrx::test {

// Windows mounts neither disk images nor folders for a test; the tests that need one skip.

ExfatDisk::~ExfatDisk() = default;

bool ExfatDisk::Mount(qint64) {
    Why = QStringLiteral("mounting an exFAT image is a Linux facility (loop device, FUSE)");
    return false;
}

BindMount::~BindMount() = default;

bool BindMount::Mount(const QString &, const QString &, bool) {
    Why = QStringLiteral("a bind mount is a Linux facility");
    return false;
}

} // namespace vrx::test
