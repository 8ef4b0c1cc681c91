#include "update/UpdateActions.h"

#include "core/Report.h"
#include "core/WorkStop.h"
#include "download/FileDownloader.h"
#include "download/InBackground.h"
#include "download/InstalledCopy.h"
#include "download/MinimumSizeCheck.h"
#include "download/PatchedDownload.h"
#include "manifest/ManifestReader.h"
#include "manifest/SafePath.h"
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
    return Walks->Resolve(*folder.Base, folder.Dir + name, followLast);
}

void UpdateActions::ForgetFolders() {
    Own.ForgetFolders();
    Walks->Forget();
    ++Changes;
}

void UpdateActions::MakeDurable(SectionOutcome &outcome) {
    // An error met by a sync started during the section counts as much as one met now.
    if (const Status synced = WaitKeepingEventsFlowing<Status>([this] { return Early.Finish(); });
        !synced) {
        Reports.LogLine(QStringLiteral("Error: Error saving file. (") + synced.Error() + u')');
        MarkUpdateFailed(outcome);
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

ElementPlan UpdateActions::PlanOf(const ManifestAction &action, const SectionBase &section) const {
    ElementPlan plan;
    plan.Type = action.Type;
    plan.Shown = action.Text;
    const Result<ActionPaths> checked = PathsOf(action);
    if (!checked) {
        plan.Refusal = UnsafePathLine(checked.Error());
        return plan;
    }
    const ActionFolder &root = section.Root;
    plan.At = {root.Base, root.BasePath, checked->Dir};
    plan.Name = checked->Name;
    plan.NewName = checked->NewName;
    const Result<OwnFiles::Role> role = TargetRole(action.Type, plan.At, plan.Name, plan.NewName);
    if (!role) {
        plan.Refusal = UnsafePathLine(role.Error());
        return plan;
    }
    const std::optional<FileFacts> facts = FactsOf(action, section.Signed);
    if (!facts) {
        plan.Refusal = QStringLiteral("Error: Unverified file in update: ") + action.Text;
        return plan;
    }
    if (action.Type != Kind::File) {
        return plan;
    }
    FilePlan &file = plan.File.emplace();
    file.Facts = *facts;
    file.Role = *role == OwnFiles::Role::Launcher ? DownloadRole::Launcher : DownloadRole::Ordinary;
    // The folder the file goes to, found as the existence tests of the manifests' platform
    // find it: through links.
    file.FolderExists = Walks->IsFolder(*root.Base, plan.At.Dir);
    if (!facts->Sha256.isEmpty()) {
        file.SameBody = plan.At.Dir + u'/' + QString::fromLatin1(facts->Sha256.toHex());
    }
    DownloadJob &job = file.Whole;
    job.Url = action.Url + plan.Name;
    job.Target = {root.Base, plan.At.Dir + plan.Name, plan.At.Path() + plan.Name, Walks};
    job.Role = file.Role;
    job.ShownName = action.Text;
    job.ExpectedSize = facts->Size;
    job.ExpectedSha256 = facts->Sha256;
    if (file.Role == DownloadRole::Ordinary) {
        file.Patches = PatchesOf(action, *facts, plan.Name);
    }
    return plan;
}

void UpdateActions::ApplyElement(const ElementPlan &plan, SectionOutcome &outcome,
                                 PendingDownload *fetched) {
    if (plan.IsRefused()) {
        Reports.LogLine(plan.Refusal);
        return MarkUpdateFailed(outcome);
    }
    switch (plan.Type) {
    case Kind::File:
        DoFileDownload(plan, outcome, fetched);
        return;
    case Kind::Delete:
        return DoFileDelete(plan);
    case Kind::Rename:
        return DoFileRename(plan);
    case Kind::Crdir:
        return DoFolderCreate(plan);
    case Kind::Rendir:
        return DoFolderRename(plan);
    case Kind::Remdir:
        return DoFolderDelete(plan);
    }
}

bool UpdateActions::MayBeInPlace(const FileFacts &facts) {
    // Only a signature makes the facts the publisher's; below two bytes nothing counts as a
    // file, installed or not.
    return facts.Vouched && facts.Size >= MinimumSizeCheck::SmallestFile && !facts.Sha256.isEmpty();
}

std::vector<PatchElement> UpdateActions::PatchesOf(const ManifestAction &action,
                                                   const FileFacts &facts, const QString &name) {
    std::vector<PatchElement> patches;
    if (!MayBeInPlace(facts)) {
        return patches;
    }
    for (PatchElement patch : action.Patches) {
        // Asked for as the file is: its url checked the same way, its name the file's own.
        if (IsSafeUrlPath(patch.Url)) {
            patch.Text = PatchText(name);
            patches.push_back(std::move(patch));
        }
    }
    return patches;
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

Result<OwnFiles::Role> UpdateActions::TargetRole(Kind type, const ActionFolder &folder,
                                                 const QString &name,
                                                 const QString &newName) const {
    const bool isFile = type == Kind::File;
    const bool moves = type == Kind::Rename || type == Kind::Rendir;
    const bool removesOrMoves = moves || type == Kind::Remdir || type == Kind::Delete;
    const QString target = folder.Path() + name;
    if (Walks->IsOutside(*folder.Base, folder.Dir)) {
        return Failure{folder.Path()};
    }
    // The download writes through a link at its target; the other actions act on the last
    // part itself.
    const PathInside place = Resolve(folder, name, isFile);
    if (place.Result == PathInside::Outcome::Outside) {
        return Failure{target};
    }
    // Removing the base folder itself would take the whole installation with it.
    if (type == Kind::Remdir && place.IsInside() && place.Leaf.isEmpty() &&
        place.Parent().IsSameFolder(*folder.Base)) {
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

QString UpdateActions::UnsafePathLine(const QString &text) {
    return QStringLiteral("Error: Unsafe path in update: ") + text;
}

void UpdateActions::RefuseUnsafePath(const QString &text, SectionOutcome &outcome) {
    Reports.LogLine(UnsafePathLine(text));
    MarkUpdateFailed(outcome);
}

void UpdateActions::MarkUpdateFailed(SectionOutcome &outcome) {
    Reports.LogLine(QStringLiteral("Update failed."));
    Reports.StepFailed();
    outcome.Failed = true;
}

void UpdateActions::DoFileDownload(const ElementPlan &plan, SectionOutcome &outcome,
                                   PendingDownload *fetched) {
    const FilePlan &file = *plan.File;
    // A folder that was missing when the plan was made may have been made since by someone
    // else; one that was there is held open by the walks.
    if (!file.FolderExists && !Walks->IsFolder(*plan.At.Base, plan.At.Dir)) {
        // One level only: a missing parent makes the call fail, and the save then fails too.
        CreateFolderAndReport(plan.At, QString(), plan.At.Path());
        // The name was judged while its folder was missing; in the folder just made it may be
        // one of the launcher's own (the settings file, when that folder is the settings one).
        if (RoleAt(Resolve(plan.At, plan.Name, true)) != OwnFiles::Role::Ordinary) {
            return RefuseUnsafePath(plan.At.Path() + plan.Name, outcome);
        }
    }
    const FileFacts &facts = file.Facts;
    if (file.Role == DownloadRole::Ordinary && MayBeInPlace(facts)) {
        InstalledCopy installed(file.Whole.Target, facts.Size, facts.Sha256);
        if (installed.Matches()) {
            Reports.LogLine(plan.Shown + QStringLiteral(" is up to date."));
            // A killed run may have put it there without making its name durable.
            return Early.Changed(installed.TakeFolder());
        }
    }
    std::optional<DownloadOutcome> patched;
    if (!fetched && !file.Patches.empty()) {
        // Whatever keeps the patch from being used, the whole file follows in the same pass.
        patched = PatchedDownload(Reports, Downloader).Apply(file.Whole, file.Patches);
    }
    DownloadOutcome download = patched   ? std::move(*patched)
                               : fetched ? fetched->Complete()
                                         : Downloader.DownloadFile(file.Whole);
    if (!download.Saved) {
        return MarkUpdateFailed(outcome);
    }
    if (download.Launcher) {
        outcome.Launcher = std::move(download.Launcher);
    }
    Early.Changed(download.WrittenIn);
}

void UpdateActions::CreateFolderAndReport(const ActionFolder &folder, const QString &relative,
                                          const QString &shown) {
    ForgetFolders(); // the folder made may be one of the launcher's own
    const PathInside place = Resolve(folder, relative, false);
    int error = place.IsInside() ? place.Parent().CreateFolder(place.Leaf) : place.Error;
    if (place.IsInside() && place.Leaf.isEmpty()) {
        error = SystemCode::AlreadyExists;
    }
    if (error == 0) {
        Early.Changed(place.Parent());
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
    if (error == 0) {
        Early.Changed(from.Parent());
        Early.Changed(to.Parent());
    }
    Reports.LogLine(error == 0
                        ? name + QStringLiteral(" renamed to ") + newName
                        : name + QStringLiteral(" renaming error ") + QString::number(error));
}

void UpdateActions::DoFileDelete(const ElementPlan &plan) {
    const PathInside place = Resolve(plan.At, plan.Name, false);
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
        ++Changes; // it may have been another name of one of the launcher's own files
        Early.Changed(place.Parent());
        Reports.LogLine(plan.Name + QStringLiteral(" deleted."));
    }
}

void UpdateActions::DoFileRename(const ElementPlan &plan) {
    const PathInside place = Resolve(plan.At, plan.Name, false);
    if (!place.IsInside() || place.Leaf.isEmpty()) {
        return;
    }
    const EntryInfo entry = place.Parent().Lookup(place.Leaf);
    if (!entry.Exists() || entry.IsDirectory()) {
        return;
    }
    WayMoved = WayMoved || entry.IsLink();
    MoveAndReport(plan.Name, plan.At, plan.NewName);
}

void UpdateActions::DoFolderCreate(const ElementPlan &plan) {
    if (!Resolve(plan.At, plan.Name, true).IsFolder()) {
        CreateFolderAndReport(plan.At, plan.Name, plan.Name);
    }
}

void UpdateActions::DoFolderRename(const ElementPlan &plan) {
    MoveAndReport(plan.Name, plan.At, plan.NewName);
}

void UpdateActions::DoFolderDelete(const ElementPlan &plan) {
    const PathInside place = Resolve(plan.At, plan.Name, false);
    if (!place.IsFolder() || place.Leaf.isEmpty()) {
        return;
    }
    const QString path = QDir::cleanPath(plan.At.Path() + plan.Name);
    ForgetFolders(); // none of them may hold what goes
    // A link to a folder is removed itself: what it points to is not part of this tree.
    const int error = place.Parent().Lookup(place.Leaf).IsLink()
                          ? place.Parent().RemoveFile(place.Leaf)
                          : RemoveTree(place.Parent(), place.Leaf, true, true);
    Early.Changed(place.Parent());
    if (error == 0) {
        Reports.LogLine(plan.Name + QStringLiteral(" folder deleted."));
    } else {
        Reports.LogLine(plan.Name + QStringLiteral(" folder delete error ") + path +
                        QStringLiteral(" - ") + QString::number(error));
    }
}

} // namespace vrx
