#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace vrx {

// Starts a program directly (no shell), detached, without waiting for it.
// Gives nothing on success, otherwise the system's reason.
std::optional<QString> StartDetached(const QString &program, const QStringList &arguments,
                                     const QString &workingFolder);

} // namespace vrx
