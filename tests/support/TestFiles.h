#pragma once

#include <QByteArray>
#include <QString>

namespace vrx::test {

// Small helpers for laying out fixtures in temporary folders.
void WriteFile(const QString &path, const QByteArray &content);
QByteArray ReadFile(const QString &path);

} // namespace vrx::test
