#include "update/OwnFiles.h"

#include <QList>

namespace vrx {

const QByteArray OwnFiles::LauncherName = QByteArrayLiteral("Launcher.exe");
const QByteArray OwnFiles::StagedName = QByteArrayLiteral("Launcher.exe_");

OwnFiles::Role OwnFiles::RoleOf(const Folder &parent, const QByteArray &name) const {
    static const QList<QByteArray> ownNames = {LauncherName,  StagedName,      LauncherName + '~',
                                               "update.bat",  "vrxupdate.xml", "basevrx",
                                               "vrxsetup.ini"};
    // Any other name is no file of the launcher's, wherever it lies.
    if (!ownNames.contains(name)) {
        return Role::Ordinary;
    }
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
