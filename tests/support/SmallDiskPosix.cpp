#include "support/SmallDisk.h"
#include "support/SystemTool.h"

#include <QFile>
#include <QStorageInfo>

#include <unistd.h>

namespace vrx::test {

SmallDisk::~SmallDisk() {
    if (Mounted) {
        RunSystemTool(QStringLiteral("umount"), {QStringLiteral("-l"), Dir.path()});
    }
}

bool SmallDisk::Mount(qint64 bytes) {
    if (::geteuid() != 0) {
        Why = QStringLiteral("mounting a small tmpfs needs root (the CI machine runs as root)");
        return false;
    }
    QString output;
    Mounted =
        RunSystemTool(QStringLiteral("mount"),
                      {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                       QStringLiteral("size=%1").arg(bytes), QStringLiteral("tmpfs"), Dir.path()},
                      &output);
    if (!Mounted) {
        Why = QStringLiteral("mount -t tmpfs failed: ") + output;
    }
    return Mounted;
}

qint64 SmallDisk::FreeBytes() const {
    QStorageInfo info(Dir.path());
    info.refresh();
    return info.bytesAvailable();
}

bool SmallDisk::FillUp(const QString &name) {
    QFile filler(Dir.filePath(name));
    if (!filler.open(QIODevice::WriteOnly | QIODevice::Append)) {
        return false;
    }
    const QByteArray block(64 * 1024, 'f');
    while (filler.write(block) == block.size() && filler.flush()) {
    }
    // The last pages go one byte at a time, so not even a small write fits afterwards.
    filler.unsetError();
    while (filler.write("f", 1) == 1 && filler.flush()) {
    }
    return FreeBytes() == 0;
}

} // namespace vrx::test
