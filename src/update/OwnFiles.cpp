#include "update/OwnFiles.h"

#include <QList>

#include <algorithm>

namespace vrx {

const QByteArray OwnFiles::LauncherName = QByteArrayLiteral("Launcher.exe");
const QByteArray OwnFiles::StagedName = QByteArrayLiteral("Launcher.exe_");

OwnFiles::Role OwnFiles::RoleOf(const Folder &parent, const QByteArray &name) const {
    static const QList<QByteArray> ownNames = {LauncherName,  StagedName,      LauncherName + '~',
                                               "update.bat",  "vrxupdate.xml", "basevrx",
                                               "vrxsetup.ini"};
    // Any other name is no file of the launcher's, wherever it lies. Whether a name spelled
    // in another case is the same is the file system's call (on Windows it always is).
    const auto own = std::find_if(ownNames.begin(), ownNames.end(),
                                  [&name](const QByteArray &n) { return SameName(name, n, true); });
    if (own != ownNames.end() && (*own == name || parent.IgnoresCase())) {
        return RoleOfOwn(parent, *own);
    }
    // Another name for an own file that exists (a short 8.3 name on Windows, a hard link) is
    // judged by the file it names.
    const EntryInfo entry = parent.Lookup(name);
    if (entry.Exists()) {
        for (const QByteArray &ownName : ownNames) {
            if (ownName != name && parent.Lookup(ownName).IsSameEntry(entry)) {
                return RoleOfOwn(parent, ownName);
            }
        }
    }
    return Role::Ordinary;
}

OwnFiles::Role OwnFiles::RoleOfOwn(const Folder &parent, const QByteArray &name) const {
    const EntryInfo where = parent.Identity();
    const Folder app = Folder::Open(AppDir);
    if (app.IsOpen() && where.IsSameEntry(app.Identity())) {
        if (name == LauncherName) {
            return Role::Launcher;
        }
        if (name == StagedName || name == LauncherName + '~' || name == "update.bat" ||
            name == "vrxupdate.xml") {
            return Role::Protected;
        }
        if (name == "basevrx") {
            return Role::SettingsFolder;
        }
        return Role::Ordinary;
    }
    if (name == "vrxsetup.ini") {
        const Folder settings = Folder::Open(AppDir + QStringLiteral("basevrx"));
        if (settings.IsOpen() && where.IsSameEntry(settings.Identity())) {
            return Role::Protected;
        }
    }
    return Role::Ordinary;
}

} // namespace vrx
