#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstddef>
#include <cstdint>

namespace vrx::fuzz {

// The fuzzer's bytes, cut into the parts a target needs at a separator byte; missing parts are
// empty.
inline QList<QByteArray> Parts(const uint8_t *data, size_t size, char separator, int count) {
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    QList<QByteArray> parts = input.split(separator);
    while (parts.size() < count) {
        parts.append(QByteArray());
    }
    if (parts.size() > count) {
        // The last part keeps the separators that follow it.
        QByteArray rest = parts.mid(count - 1).join(separator);
        parts = parts.mid(0, count - 1);
        parts.append(rest);
    }
    return parts;
}

// Ends the run in a way the fuzzer records as a finding.
[[noreturn]] inline void Finding(const char *what) {
    __builtin_trap();
    (void)what;
}

} // namespace vrx::fuzz
