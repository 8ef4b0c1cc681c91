#pragma once

#include "platform/Result.h"

#include <QByteArray>
#include <QString>

namespace vrx::test {

// Small helpers for laying out fixtures in temporary folders.
void WriteFile(const QString &path, const QByteArray &content);
QByteArray ReadFile(const QString &path);

// Why the step failed; empty when it did not, so a comparison shows the reason.
inline QString Problem(const Status &status) {
    return status ? QString() : status.Error();
}

} // namespace vrx::test
