#pragma once

#include "publish/ManifestEdit.h"
#include "publish/SectionText.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace vrx::publish {

// Reads a composed manifest back through the launcher's own reader before it is written:
// one more section than `before`, the last one being exactly the planned one, lastver the
// new number and the expiry and key id as set. Whatever release writes is then what launchers
// apply. Throws Failure naming the first difference.
void VerifyReadBack(const QByteArray &before, const QByteArray &after, qint32 ver,
                    const QList<PlannedAction> &actions, const RootStamp &stamp);

} // namespace vrx::publish
