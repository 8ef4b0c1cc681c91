#pragma once

#include "platform/Folder.h"

#include <QByteArray>
#include <QString>

namespace vrx {

// The launcher's own files in the installation: itself, its staged and backup copies, the
// hand-off script, a stray manifest, and its settings file, which holds the trusted key and the
// hosts. A manifest comes over plain HTTP, so none of them may be written, removed, renamed or
// created by its actions; the one way in is a new launcher through the signed hand-off. What
// an action would touch is judged by the folder it really lies in, never by how it is spelled.
class OwnFiles {
public:
    enum class Role {
        Ordinary,
        Launcher,       // the launcher's executable: only the signed hand-off may replace it
        Protected,      // never touched by a manifest action
        SettingsFolder, // holds the settings file: it may not be removed or moved
    };

    explicit OwnFiles(QString appDir) : AppDir(std::move(appDir)) {}

    Role RoleOf(const Folder &parent, const QByteArray &name) const;

    // The launcher's name, and the names its new copy and its backup get beside it.
    static const QByteArray LauncherName;
    static const QByteArray StagedName;

private:
    // name: one of the own names, spelled as the launcher spells it.
    Role RoleOfOwn(const Folder &parent, const QByteArray &name) const;

    QString AppDir;
};

} // namespace vrx
