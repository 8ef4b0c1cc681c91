#pragma once

#include <QDir>
#include <QString>

namespace vrx::publish {

// Launchers fetch http://<host>/files/update/vrxupdate.xml, its .sig beside it, and each file
// from files/update/<url><name>; a server tree is the folder the host serves.
inline QString UpdateFolderOf(const QString &serverTree) {
    return QDir(serverTree).absolutePath() + QStringLiteral("/files/update/");
}

// Each release's inventory lies beside its files: files/update/<ver>/vrxinventory.txt.
inline const QString InventoryName = QStringLiteral("vrxinventory.txt");

inline QString ManifestPathOf(const QString &serverTree) {
    return UpdateFolderOf(serverTree) + QStringLiteral("vrxupdate.xml");
}

} // namespace vrx::publish
