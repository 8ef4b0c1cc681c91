#pragma once

#include <QString>
#include <QStringList>

#include "platform/Result.h"

namespace vrx {

// Starts a program directly (no shell), detached, without waiting for it.
// Fails with the system's reason.
Status StartDetached(const QString &program, const QStringList &arguments,
                     const QString &workingFolder);

} // namespace vrx
