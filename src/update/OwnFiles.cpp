#include "update/OwnFiles.h"

#include <QList>

namespace vrx {

const QByteArray OwnFiles::LauncherName = OwnNames::Launcher;
const QByteArray OwnFiles::StagedName = OwnNames::Staged;

namespace {

QByteArray LastPart(const QByteArray &path) {
    return path.mid(path.lastIndexOf('/') + 1);
}

QByteArray WithoutLastPart(const QByteArray &path) {
    return path.left(path.lastIndexOf('/'));
}

} // namespace

void OwnFiles::ForgetFolders() {
    OpenApp.reset();
    OpenSettings = Folder();
    Rules.clear();
}

const Folder &OwnFiles::App() const {
    if (!OpenApp) {
        OpenApp = Folder::Open(AppDir);
    }
    return *OpenApp;
}

const Folder &OwnFiles::Settings(const Folder &app) const {
    // Looked for again while missing: a file's download makes its folder when there is none.
    if (!OpenSettings.IsOpen()) {
        OpenSettings = app.OpenChild(OwnNames::SettingsFolder);
    }
    return OpenSettings;
}

NameRule OwnFiles::RuleOf(const Folder &folder) const {
    const FolderKey which = folder.Key();
    const std::pair<quint64, quint64> key{which.Device, which.Inode};
    const auto known = Rules.find(key);
    if (known != Rules.end()) {
        return known->second;
    }
    const NameRule rule = folder.IgnoresCase() ? NameRule::IgnoringCase : NameRule::Exact;
    Rules.emplace(key, rule);
    return rule;
}

bool OwnFiles::Names(const QByteArray &name, const EntryInfo &entry, const Folder &ownFolder,
                     const QByteArray &ownName, NameRule rule) const {
    if (IsSameName(rule, name, ownName)) {
        return true;
    }
    // Another name for the same file (a hard link, or a spelling the file system keeps apart
    // from the stored one) is that file.
    return entry.Exists() && !entry.IsDirectory() && entry.IsSameEntry(ownFolder.Lookup(ownName));
}

bool OwnFiles::IsSettingsFolder(const Folder &where, const Folder &app) const {
    const Folder &settings = Settings(app);
    if (settings.IsOpen() && where.IsSameFolder(settings)) {
        return true;
    }
    // A file system in user space may give each spelling of a folder a number of its own,
    // so where the game folder ignores case, a folder right inside it is judged by its name.
    // Only there: asking a folder its path costs more than the rest of a file's checks.
    if (RuleOf(app) != NameRule::IgnoringCase) {
        return false;
    }
    const QByteArray path = where.RealPath();
    return !path.isEmpty() && WithoutLastPart(path) == app.RealPath() &&
           IsSameName(NameRule::IgnoringCase, LastPart(path), OwnNames::SettingsFolder);
}

OwnFiles::Role OwnFiles::RoleOf(const Folder &parent, const QByteArray &name,
                                const EntryInfo *known) const {
    const Folder &app = App();
    if (!app.IsOpen() || name.isEmpty()) {
        return Role::Ordinary;
    }
    if (parent.IsSameFolder(app)) {
        const NameRule rule = RuleOf(app);
        if (IsSameName(rule, name, OwnNames::Launcher)) {
            return Role::Launcher;
        }
        // What the name is, looked up once for every comparison: a new file's name (the usual
        // case) costs one look, whatever the number of own files.
        const EntryInfo entry = known ? *known : parent.Lookup(name);
        for (const QByteArray &own : OwnNames::KeptAtRoot) {
            if (Names(name, entry, app, own, rule)) {
                return Role::Protected;
            }
        }
        if (IsSameName(rule, name, OwnNames::SettingsFolder) ||
            (entry.IsDirectory() && entry.IsSameEntry(app.Lookup(OwnNames::SettingsFolder)))) {
            return Role::SettingsFolder;
        }
        return Role::Ordinary;
    }
    if (IsSettingsFolder(parent, app)) {
        const Folder &settings = Settings(app);
        const Folder &where = settings.IsOpen() ? settings : parent;
        if (Names(name, known ? *known : parent.Lookup(name), where, OwnNames::Settings,
                  RuleOf(parent))) {
            return Role::Protected;
        }
    }
    return Role::Ordinary;
}

} // namespace vrx
