#pragma once

#include "publish/ReleasePlan.h"

#include <QByteArray>
#include <QString>

namespace vrx::publish {

// Copies each planned file from the new game folder to the server's update folder where its
// "url" points, fills in its size and digest, and signs a new Launcher.exe beside its copy.
// A changed file gets its patch from the old game's bytes to the copy's, where its PatchUrl
// points. Throws Failure; what was copied so far is the caller's to remove.
void PublishFiles(ReleasePlan &plan, const QString &oldRoot, const QString &newRoot,
                  const QString &updateFolder, const QByteArray &secretKey);

} // namespace vrx::publish
