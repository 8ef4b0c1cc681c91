#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace vrx::test {

// Manifests of the largest size the launcher accepts (16 MiB), each of a shape a hostile server
// would pick to make the launcher spin or swell.
struct HostileManifest {
    QString Name;
    QByteArray Body;
};

// Elements nested as deep as the bytes allow; hundreds of thousands of actions that each fail;
// one text node of nearly all of it.
QList<HostileManifest> HostileManifests(qint64 size = 16 * 1024 * 1024 - 1024);

} // namespace vrx::test
