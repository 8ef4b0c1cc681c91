#include "support/ExtraMounts.h"
#include "support/SystemTool.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <unistd.h>

namespace vrx::test {

namespace {

QString Missing(const QStringList &programs) {
    for (const QString &program : programs) {
        if (QStandardPaths::findExecutable(program).isEmpty() &&
            QStandardPaths::findExecutable(program,
                                           {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")})
                .isEmpty()) {
            return program;
        }
    }
    return {};
}

} // namespace

ExfatDisk::~ExfatDisk() {
    if (Mounted) {
        RunSystemTool(QStringLiteral("umount"), {MountPoint});
    }
    if (!LoopDevice.isEmpty()) {
        RunSystemTool(QStringLiteral("losetup"), {QStringLiteral("-d"), LoopDevice});
    }
}

bool ExfatDisk::Mount(qint64 bytes) {
    if (::geteuid() != 0) {
        Why = QStringLiteral("mounting an exFAT image needs root (the CI machine runs as root)");
        return false;
    }
    const QString tool = Missing({QStringLiteral("mkfs.exfat"), QStringLiteral("mount.exfat-fuse"),
                                  QStringLiteral("losetup")});
    if (!tool.isEmpty()) {
        Why = tool + QStringLiteral(" is missing (scripts/setup.sh installs exfatprogs and "
                                    "exfat-fuse)");
        return false;
    }
    if (!QFile::exists(QStringLiteral("/dev/fuse"))) {
        Why = QStringLiteral("/dev/fuse is missing: this machine cannot mount FUSE file systems");
        return false;
    }
    const QString image = Dir.filePath(QStringLiteral("exfat.img"));
    MountPoint = Dir.filePath(QStringLiteral("mnt"));
    QFile file(image);
    QString output;
    if (!file.open(QIODevice::WriteOnly) || !file.resize(bytes) || (file.close(), false) ||
        !QDir().mkpath(MountPoint) ||
        !RunSystemTool(QStringLiteral("mkfs.exfat"), {image}, &output)) {
        Why = QStringLiteral("cannot make the exFAT image: ") + output;
        return false;
    }
    if (!RunSystemTool(QStringLiteral("losetup"),
                       {QStringLiteral("-f"), QStringLiteral("--show"), image}, &output)) {
        Why = QStringLiteral("no loop device: ") + output;
        return false;
    }
    LoopDevice = output;
    Mounted = RunSystemTool(QStringLiteral("mount.exfat-fuse"), {LoopDevice, MountPoint}, &output);
    if (!Mounted) {
        Why = QStringLiteral("mount.exfat-fuse failed: ") + output;
    }
    return Mounted;
}

BindMount::~BindMount() {
    if (!At.isEmpty()) {
        // Lazily: a game a test started may still be working in the folder, and the mount
        // must go all the same.
        RunSystemTool(QStringLiteral("umount"), {QStringLiteral("-l"), At});
    }
}

bool BindMount::Mount(const QString &folder, const QString &at, bool readOnly) {
    if (::geteuid() != 0) {
        Why = QStringLiteral("a bind mount needs root (the CI machine runs as root)");
        return false;
    }
    QString output;
    if (!RunSystemTool(QStringLiteral("mount"), {QStringLiteral("--bind"), folder, at}, &output)) {
        Why = QStringLiteral("mount --bind failed: ") + output;
        return false;
    }
    At = at;
    // A bind mount takes the flags of the mount it copies; only a second step makes it
    // read-only.
    if (readOnly &&
        !RunSystemTool(QStringLiteral("mount"),
                       {QStringLiteral("-o"), QStringLiteral("remount,bind,ro"), at}, &output)) {
        Why = QStringLiteral("mount -o remount,bind,ro failed: ") + output;
        return false;
    }
    return true;
}

} // namespace vrx::test
