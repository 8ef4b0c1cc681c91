/*
 * Memory figures come from Linux's /proc: one field of a status file, for this process or another,
 * and a write that starts this process's peak afresh.
 */
#include "BenchMemory.h"

#include <QFile>

namespace vrx::bench {

namespace {

// One "Name:   1234 kB" line of a process's status file, in KiB.
std::optional<qint64> StatusKiB(const QString &statusPath, const QByteArray &field) {
    QFile status(statusPath);
    if (!status.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field)) {
            // "VmHWM:   1234 kB" loses its label and padding, and the part before the space gives
            // 1234.
            return line.mid(field.size()).trimmed().split(' ').value(0).toLongLong();
        }
    }
    return std::nullopt;
}

} // namespace

std::optional<qint64> PeakResidentKiB() {
    return StatusKiB(QStringLiteral("/proc/self/status"), QByteArrayLiteral("VmHWM:"));
}

// An ended process leaves no file or no such line; both become -1.
qint64 RssAnonKiB(qint64 pid) {
    return StatusKiB(QStringLiteral("/proc/%1/status").arg(pid), QByteArrayLiteral("RssAnon:"))
        .value_or(-1);
}

bool ResetPeakResident() {
    QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
    return clearRefs.open(QIODevice::WriteOnly) && clearRefs.write("5") == 1;
}

} // namespace vrx::bench
