#pragma once

#include "publish/ManifestDocument.h"
#include "publish/ManifestEdit.h"
#include "publish/SectionText.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace vrx::publish {

// What a release puts into the manifest beside its section.
struct ReleaseExtras {
    std::optional<InventoryFacts> Inventory; // named by a root element just before the section
    qsizetype PatchesRemoved = 0;            // from older sections
};

// Reads a composed manifest back through the launcher's own reader before it is written:
// one more section than `before`, the last one being exactly the planned one, its patches
// each right after its file and used by launchers, the inventory named as planned, lastver
// the new number and the expiry and key id as set. Whatever release writes is then what
// launchers apply. Throws Failure naming the first difference.
void VerifyReadBack(const ManifestDocument &before, const QByteArray &after, qint32 ver,
                    const QList<PlannedAction> &actions, const ReleaseExtras &extras,
                    const RootStamp &stamp);

} // namespace vrx::publish
