#include "update/UpdateActions.h"

#include "core/Report.h"
#include "core/WorkStop.h"
#include "download/FileDownloader.h"
#include "download/InBackground.h"
#include "download/InstalledCopy.h"
#include "download/MinimumSizeCheck.h"
#include "manifest/ManifestReader.h"
#include "manifest/SafePath.h"
#include "platform/DiskState.h"
#include "platform/PathDelim.h"
#include "platform/PathInside.h"
#include "platform/SystemError.h"
#include "platform/TreeRemoval.h"

#include <QDir>

#include <algorithm>

namespace vrx {

namespace {

using Kind = ManifestAction::Kind;

} // namespace

UpdateActions::UpdateActions(Report &reports, FileDownloader &downloader, const QString &appDir,
                             const WorkStop *stop)
    : Reports(reports), Downloader(downloader), Stop(stop), Own(appDir) {}

bool UpdateActions::StopRequested() const {
    return Stop && Stop->IsRequested();
}

PathInside UpdateActions::Resolve(const ActionFolder &folder, const QString &name,
                                  bool followLast) const {
    return Walks.Resolve(folder.Base, folder.Dir + name, followLast);
}

void UpdateActions::ForgetFolders() {
    Own.ForgetFolders();
    Walks.Forget();
}

void UpdateActions::NoteWritten(Folder folder, SectionOutcome &outcome) {
    const quint64 device = folder.Key().Device;
    const bool known =
        std::any_of(outcome.Written.begin(), outcome.Written.end(),
                    [device](const Folder &written) { return written.Key().Device == device; });
    if (!known && folder.IsOpen()) {
        outcome.Written.push_back(std::move(folder));
    }
}

void UpdateActions::MakeDurable(SectionOutcome &outcome) {
    // An error met by a sync started during the section counts as much as one met now.
    std::vector<std::function<Status()>> syncs{[this] { return Early.Finish(); }};
    for (const Folder &folder : outcome.Written) {
        syncs.push_back([&folder] { return SyncFileSystem(folder); });
    }
    for (const std::function<Status()> &sync : syncs) {
        if (const Status synced = WaitKeepingEventsFlowing(sync); !synced) {
            Reports.LogLine(QStringLiteral("Error: Error saving file. (") + synced.Error() + u')');
            MarkUpdateFailed(outcome);
            return;
        }
    }
}

Result<UpdateActions::ActionPaths> UpdateActions::PathsOf(const ManifestAction &action) {
    ActionPaths paths;
    for (const auto &[text, path] : {std::pair{&action.Dir, &paths.Dir},
                                     {&action.Text, &paths.Name},
                                     {&action.NewName, &paths.NewName}}) {
        const std::optional<QString> relative = ManifestRelativePath(*text);
        if (!relative) {
            return Failure{*text};
        }
        *path = *relative;
    }
    if (action.Type == Kind::File && !IsSafeUrlPath(action.Url)) {
        return Failure{action.Url};
    }
    return paths;
}

void UpdateActions::ApplyElement(const ManifestAction &action, const ActionFolder &root,
                                 bool requireFacts, SectionOutcome &outcome,
                                 PendingDownload *fetched) {
    const Result<ActionPaths> checked = PathsOf(action);
    if (!checked) {
        return RefuseUnsafePath(checked.Error(), outcome);
    }
    const ActionPaths &paths = *checked;
    const ActionFolder folder{root.Base, root.BasePath, paths.Dir};
    const Result<OwnFiles::Role> role = TargetRole(action, folder, paths.Name, paths.NewName);
    if (!role) {
        return RefuseUnsafePath(role.Error(), outcome);
    }
    const std::optional<FileFacts> facts = FactsOf(action, requireFacts);
    if (!facts) {
        Reports.LogLine(QStringLiteral("Error: Unverified file in update: ") + action.Text);
        return MarkUpdateFailed(outcome);
    }
    switch (action.Type) {
    case Kind::File:
        DoFileDownload(paths.Name, action.Text, folder, action.Url, outcome, *facts,
                       *role == OwnFiles::Role::Launcher ? DownloadRole::Launcher
                                                         : DownloadRole::Ordinary,
                       fetched);
        return;
    case Kind::Delete:
        return DoFileDelete(paths.Name, folder);
    case Kind::Rename:
        return DoFileRename(paths.Name, folder, paths.NewName);
    case Kind::Crdir:
        return DoFolderCreate(paths.Name, folder);
    case Kind::Rendir:
        return DoFolderRename(paths.Name, folder, paths.NewName);
    case Kind::Remdir:
        return DoFolderDelete(paths.Name, folder);
    }
}

bool UpdateActions::MayBeInPlace(const FileFacts &facts) {
    // Only a signature makes the facts the publisher's; below two bytes nothing counts as a
    // file, installed or not.
    return facts.Vouched && facts.Size >= MinimumSizeCheck::SmallestFile && !facts.Sha256.isEmpty();
}

std::optional<FileFacts> UpdateActions::FactsOf(const ManifestAction &action, bool required) {
    if (action.Type != Kind::File) {
        return FileFacts();
    }
    if (!action.Facts || (required && !action.HasAllFacts())) {
        return std::nullopt;
    }
    FileFacts facts = *action.Facts;
    facts.Vouched = required;
    return facts;
}

Result<OwnFiles::Role> UpdateActions::TargetRole(const ManifestAction &action,
                                                 const ActionFolder &folder, const QString &name,
                                                 const QString &newName) const {
    const bool isFile = action.Type == Kind::File;
    const bool moves = action.Type == Kind::Rename || action.Type == Kind::Rendir;
    const bool removesOrMoves = moves || action.Type == Kind::Remdir || action.Type == Kind::Delete;
    const QString target = folder.Path() + name;
    if (Walks.IsOutside(folder.Base, folder.Dir)) {
        return Failure{folder.Path()};
    }
    // The download writes through a link at its target; the other actions act on the last
    // part itself.
    const PathInside place = Resolve(folder, name, isFile);
    if (place.Result == PathInside::Outcome::Outside) {
        return Failure{target};
    }
    // Removing the base folder itself would take the whole installation with it.
    if (action.Type == Kind::Remdir && place.IsInside() && place.Leaf.isEmpty() &&
        place.Parent().IsSameFolder(folder.Base)) {
        return Failure{target};
    }
    const OwnFiles::Role role = RoleAt(place);
    if (role == OwnFiles::Role::Protected || (role == OwnFiles::Role::Launcher && !isFile) ||
        (role == OwnFiles::Role::SettingsFolder && removesOrMoves)) {
        return Failure{target};
    }
    if (moves) {
        const PathInside destination = Resolve(folder, newName, false);
        if (destination.Result == PathInside::Outcome::Outside ||
            RoleAt(destination) != OwnFiles::Role::Ordinary) {
            return Failure{folder.Path() + newName};
        }
    }
    return role;
}

OwnFiles::Role UpdateActions::RoleAt(const PathInside &place) const {
    return place.IsInside() ? Own.RoleOf(place.Parent(), place.Leaf,
                                         place.LeafEntry ? &*place.LeafEntry : nullptr)
                            : OwnFiles::Role::Ordinary;
}

void UpdateActions::RefuseUnsafePath(const QString &text, SectionOutcome &outcome) {
    Reports.LogLine(QStringLiteral("Error: Unsafe path in update: ") + text);
    MarkUpdateFailed(outcome);
}

void UpdateActions::MarkUpdateFailed(SectionOutcome &outcome) {
    Reports.LogLine(QStringLiteral("Update failed."));
    Reports.StepFailed();
    outcome.Failed = true;
}

bool UpdateActions::DoFileDownload(const QString &fileName, const QString &shownName,
                                   const ActionFolder &folder, const QString &urlPath,
                                   SectionOutcome &outcome, const FileFacts &facts,
                                   DownloadRole role, PendingDownload *fetched) {
    // The folder the file goes to, found as the existence tests of the manifests' platform
    // find it: through links.
    if (!Walks.IsFolder(folder.Base, folder.Dir)) {
        // One level only: a missing parent makes the call fail, and the save then fails too.
        CreateFolderAndReport(folder, QString(), folder.Path());
        // The name was judged while its folder was missing; in the folder just made it may be
        // one of the launcher's own (the settings file, when that folder is the settings one).
        if (RoleAt(Resolve(folder, fileName, true)) != OwnFiles::Role::Ordinary) {
            RefuseUnsafePath(folder.Path() + fileName, outcome);
            return false;
        }
    }
    DownloadJob job;
    job.Url = urlPath + fileName;
    job.Target = {&folder.Base, folder.Dir + fileName, folder.Path() + fileName, &Walks};
    job.Role = role;
    job.ShownName = shownName;
    job.ExpectedSize = facts.Size;
    job.ExpectedSha256 = facts.Sha256;
    if (role == DownloadRole::Ordinary && MayBeInPlace(facts)) {
        InstalledCopy installed(job.Target, facts.Size, facts.Sha256);
        if (installed.Matches()) {
            Reports.LogLine(shownName + QStringLiteral(" is up to date."));
            // A killed run may have put it there without making it durable.
            NoteWritten(installed.TakeFolder(), outcome);
            return true;
        }
    }
    DownloadOutcome download = fetched ? fetched->Complete() : Downloader.DownloadFile(job);
    if (!download.Saved) {
        MarkUpdateFailed(outcome);
        return false;
    }
    if (download.Launcher) {
        outcome.Launcher = std::move(download.Launcher);
    }
    Early.Written(download.WrittenIn, facts.Size);
    NoteWritten(std::move(download.WrittenIn), outcome);
    return true;
}

void UpdateActions::CreateFolderAndReport(const ActionFolder &folder, const QString &relative,
                                          const QString &shown) {
    ForgetFolders(); // the folder made may be one of the launcher's own
    const PathInside place = Resolve(folder, relative, false);
    int error = place.IsInside() ? place.Parent().CreateFolder(place.Leaf) : place.Error;
    if (place.IsInside() && place.Leaf.isEmpty()) {
        error = SystemCode::AlreadyExists;
    }
    Reports.LogLine(error == 0
                        ? shown + QStringLiteral(" folder created.")
                        : shown + QStringLiteral(" folder create error ") + QString::number(error));
}

void UpdateActions::MoveAndReport(const QString &name, const ActionFolder &folder,
                                  const QString &newName) {
    const PathInside from = Resolve(folder, name, false);
    const PathInside to = Resolve(folder, newName, false);
    ForgetFolders(); // what moves may be a folder, or a link on the way to one
    int error = !from.IsInside() ? from.Error : !to.IsInside() ? to.Error : 0;
    if (error == 0) {
        error = from.Leaf.isEmpty() || to.Leaf.isEmpty()
                    ? SystemCode::Busy
                    : from.Parent().MoveWithoutReplacing(from.Leaf, to.Parent(), to.Leaf);
    }
    Reports.LogLine(error == 0
                        ? name + QStringLiteral(" renamed to ") + newName
                        : name + QStringLiteral(" renaming error ") + QString::number(error));
}

void UpdateActions::DoFileDelete(const QString &name, const ActionFolder &folder) {
    const PathInside place = Resolve(folder, name, false);
    if (!place.IsInside() || place.Leaf.isEmpty()) {
        return;
    }
    const EntryInfo entry = place.Parent().Lookup(place.Leaf);
    // A link is deleted itself, never what it points to; a read-only file is left alone.
    if (!entry.Exists() || entry.IsDirectory() || entry.IsReadOnlyFile()) {
        return;
    }
    if (entry.IsLink()) {
        ForgetFolders(); // it may have been the way to a kept folder or one of the launcher's
        WayMoved = true;
    }
    if (place.Parent().RemoveFile(place.Leaf) == 0) {
        Reports.LogLine(name + QStringLiteral(" deleted."));
    }
}

void UpdateActions::DoFileRename(const QString &name, const ActionFolder &folder,
                                 const QString &newName) {
    const PathInside place = Resolve(folder, name, false);
    if (!place.IsInside() || place.Leaf.isEmpty()) {
        return;
    }
    const EntryInfo entry = place.Parent().Lookup(place.Leaf);
    if (!entry.Exists() || entry.IsDirectory()) {
        return;
    }
    WayMoved = WayMoved || entry.IsLink();
    MoveAndReport(name, folder, newName);
}

void UpdateActions::DoFolderCreate(const QString &name, const ActionFolder &folder) {
    if (!Resolve(folder, name, true).IsFolder()) {
        CreateFolderAndReport(folder, name, name);
    }
}

void UpdateActions::DoFolderRename(const QString &name, const ActionFolder &folder,
                                   const QString &newName) {
    MoveAndReport(name, folder, newName);
}

void UpdateActions::DoFolderDelete(const QString &name, const ActionFolder &folder) {
    const PathInside place = Resolve(folder, name, false);
    if (!place.IsFolder() || place.Leaf.isEmpty()) {
        return;
    }
    const QString path = QDir::cleanPath(folder.Path() + name);
    ForgetFolders(); // none of them may hold what goes
    // A link to a folder is removed itself: what it points to is not part of this tree.
    const int error = place.Parent().Lookup(place.Leaf).IsLink()
                          ? place.Parent().RemoveFile(place.Leaf)
                          : RemoveTree(place.Parent(), place.Leaf, true, true);
    if (error == 0) {
        Reports.LogLine(name + QStringLiteral(" folder deleted."));
    } else {
        Reports.LogLine(name + QStringLiteral(" folder delete error ") + path +
                        QStringLiteral(" - ") + QString::number(error));
    }
}

} // namespace vrx
