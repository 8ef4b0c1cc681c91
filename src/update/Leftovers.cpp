#include "update/Leftovers.h"

#include "platform/AtomicFile.h"
#include "platform/Folder.h"
#include "platform/TreeRemoval.h"
#include "update/OwnFiles.h"

namespace vrx {

namespace {

// ".vrx-" + the 64 hexadecimal digits of a file's digest + ".part": a download kept aside
// to be resumed; or + ".zst": a patch that waits for its file to be rebuilt from it.
bool IsPartialName(const QByteArray &name) {
    static const QByteArray prefix = QByteArrayLiteral(".vrx-");
    const bool part = name.endsWith(QByteArrayLiteral(".part"));
    const bool patch = name.endsWith(QByteArrayLiteral(".zst"));
    const qsizetype suffix = part ? 5 : 4;
    if ((!part && !patch) || name.size() != prefix.size() + 64 + suffix ||
        !name.startsWith(prefix)) {
        return false;
    }
    for (qsizetype i = prefix.size(); i < prefix.size() + 64; ++i) {
        const char c = name[i];
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            return false;
        }
    }
    return true;
}

// True when the run before recorded a tidy end, now taken away. A record that cannot be taken
// away is not trusted: this run could not say otherwise once it leaves something.
bool TakeTidyEnd(const Folder &app) {
    return app.Lookup(OwnNames::TidyEnd).IsFile() && app.RemoveFile(OwnNames::TidyEnd) == 0;
}

} // namespace

void RemoveLeftovers(const QString &appDir, bool keepStaged) {
    const Folder app = Folder::Open(appDir);
    if (!app.IsOpen()) {
        return;
    }
    if (!TakeTidyEnd(app)) {
        // A partial file is worth keeping while its section is still to come. Recording a
        // section writes the settings file: a partial from before then belongs to a version
        // that is installed or passed over, and no later attempt will ask for it. One walk of
        // the game folder looks for both kinds.
        const Folder settings = app.OpenChild(OwnNames::SettingsFolder);
        const EntryInfo recorded =
            settings.IsOpen() ? settings.Lookup(OwnNames::Settings) : EntryInfo();
        if (recorded.IsFile()) {
            RemoveFilesNamed(app,
                             {{&IsLeftoverTemporaryName}, {&IsPartialName, recorded.ModifiedMs}});
        } else {
            RemoveFilesNamed(app, {{&IsLeftoverTemporaryName}});
        }
    }
    // The hand-off takes the staged file into the launcher's name in one rename, keeping a
    // hard link to the old one as backup: the launcher's name is never missing unless the
    // player removed it. Only then is the backup worth keeping, as the launcher.
    const QByteArray backup = OwnFiles::LauncherName + '~';
    if (!app.Lookup(OwnFiles::LauncherName).Exists() && app.Lookup(backup).IsFile()) {
        app.MoveReplacing(backup, app, OwnFiles::LauncherName);
    }
    app.RemoveFile(backup);
    if (!keepStaged) {
        app.RemoveFile(OwnFiles::StagedName);
    }
}

void ForgetTidyEnd(const QString &appDir) {
    if (const Folder app = Folder::Open(appDir); app.IsOpen()) {
        app.RemoveFile(OwnNames::TidyEnd);
    }
}

void RecordTidyEnd(const QString &appDir) {
    // A folder or a link under the name stays as it is, and the next start walks.
    if (const Folder app = Folder::Open(appDir); app.IsOpen()) {
        app.CreateEmptyFile(OwnNames::TidyEnd);
    }
}

} // namespace vrx
