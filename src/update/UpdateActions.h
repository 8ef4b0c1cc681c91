#pragma once

#include "download/FileDownloader.h"
#include "download/StagedLauncher.h"
#include "manifest/ManifestReader.h"
#include "platform/Folder.h"
#include "platform/FolderWalks.h"
#include "platform/PathInside.h"
#include "platform/Result.h"
#include "update/EarlySync.h"
#include "update/ElementPlan.h"
#include "update/OwnFiles.h"

#include <QString>

#include <deque>
#include <exception>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

namespace vrx {

class Report;
class WorkStop;

// What applying one section came to.
struct SectionOutcome {
    bool Failed = false;  // a download failed or an action was refused
    bool Stopped = false; // the launcher is ending: the section was left where it was
    // A new launcher the section brought, waiting for the hand-off.
    std::unique_ptr<StagedLauncher> Launcher;
};

// The six file and folder actions of a manifest section, applied below a base folder. Every
// path is resolved inside that folder where it is used, so no spelling, link or folder swapped
// in meanwhile leads outside, and the launcher's own files stay out of reach.
class UpdateActions {
public:
    // With a stop, a section ends at the next action once the stop is requested; without one,
    // every section runs to its end.
    UpdateActions(Report &reports, FileDownloader &downloader, const QString &appDir,
                  const WorkStop *stop = nullptr);

    // Applies the section's actions in document order. An element whose content is not one
    // piece of text throws LauncherError from there on. An element whose paths would reach
    // outside the base folder, or at the launcher's own files, is refused and fails the section.
    // From a signed manifest a file without its size and digest is refused too.
    SectionOutcome StartUpdate(ManifestSections &section, const QString &baseFolder);

private:
    // The section being applied: its base folder, and whether its manifest was signed.
    struct SectionBase {
        ActionFolder Root;
        bool Signed = false;
    };
    // The action's texts as paths ("/"-separated), all relative to its folder.
    struct ActionPaths {
        QString Dir;
        QString Name;
        QString NewName;
    };
    // The paths; fails with the first text that may not stand in a manifest at all.
    static Result<ActionPaths> PathsOf(const ManifestAction &action);

    // The one judgement of an element: its paths, what its target is to the launcher, its
    // facts and, for a file, the job that fetches it; or why it may not act.
    ElementPlan PlanOf(const ManifestAction &action, const SectionBase &section) const;
    // Carries out a plan: reports a refusal, or hands it to its action.
    void ApplyElement(const ElementPlan &plan, SectionOutcome &outcome,
                      PendingDownload *fetched = nullptr);

    // An action read before its turn, its plan, and its file's body when that is being fetched
    // ahead.
    struct Ahead {
        enum class Fetch { Unchecked, FolderMissing, AtItsTurn, Started };
        std::optional<ManifestAction> Action;
        std::exception_ptr Unreadable; // thrown when its turn comes
        Fetch State = Fetch::Unchecked;
        // Its plan, and the count of changes it was judged at.
        std::optional<ElementPlan> Plan;
        quint64 JudgedAt = 0;
        QString SameBody; // where a body with a digest would be resumed from
        std::unique_ptr<PendingDownload> Fetched;
    };
    struct Window {
        std::deque<Ahead> Actions;
        bool AllRead = false;
        bool Fetching = true; // false once the section failed
        bool Filling = false; // FetchAhead is running
    };
    // The action's plan: the one judged ahead while no action since may have changed what it
    // found, else judged now.
    const ElementPlan &PlanFor(Ahead &ahead, const SectionBase &section) const;
    // Reads actions ahead of the one being applied, as far as the window reaches.
    static void ReadAhead(ManifestSections &section, Window &window);
    // Starts the bodies of the coming files, up to the number that run at once.
    void FetchAhead(Window &window, const SectionBase &section);
    // The job of a file that may be fetched before its turn, or why not yet. sameBody: where
    // a body with a digest would be resumed from.
    static std::variant<DownloadJob, Ahead::Fetch> AheadJob(const ElementPlan &plan,
                                                            QString &sameBody);
    // Drops what was fetched ahead, so nothing of it is put in place.
    static void DropFetched(Window &window);
    // The declared size and digest of a file element; nothing when they are malformed, or
    // missing while required.
    static std::optional<FileFacts> FactsOf(const ManifestAction &action, bool required);
    // Whether the facts are enough to find a file already in place. The launcher's own file is
    // not looked at: a new launcher always comes through the hand-off.
    static bool MayBeInPlace(const FileFacts &facts);
    // The patches worth trying for a file element: only for a file the signature vouches for.
    static std::vector<PatchElement> PatchesOf(const ManifestAction &action, const FileFacts &facts,
                                               const QString &name);
    // What the action's target is to the launcher; fails with the text to report when its
    // paths lead somewhere they may not go.
    Result<OwnFiles::Role> TargetRole(ManifestAction::Kind type, const ActionFolder &folder,
                                      const QString &name, const QString &newName) const;
    // Where name leads in the action's folder, through the folders kept for the section.
    PathInside Resolve(const ActionFolder &folder, const QString &name, bool followLast) const;
    // After an action that may make, move or remove a folder, or a link on the way to one.
    void ForgetFolders();
    // What the entry at a resolved place is to the launcher.
    OwnFiles::Role RoleAt(const PathInside &place) const;
    static QString UnsafePathLine(const QString &text);
    // Logs the refused path and fails the section, as a failed download does.
    void RefuseUnsafePath(const QString &text, SectionOutcome &outcome);
    void MarkUpdateFailed(SectionOutcome &outcome);
    // The names the section gave, changed and took away reach the disk before its number can
    // be recorded.
    void MakeDurable(SectionOutcome &outcome);
    // The outcome lines shared by the actions that create folders and that rename.
    void CreateFolderAndReport(const ActionFolder &folder, const QString &relative,
                               const QString &shown);
    void MoveAndReport(const QString &name, const ActionFolder &folder, const QString &newName);

    // The six actions, each given its element's plan.
    void DoFileDownload(const ElementPlan &plan, SectionOutcome &outcome, PendingDownload *fetched);
    void DoFileDelete(const ElementPlan &plan);
    void DoFileRename(const ElementPlan &plan);
    void DoFolderCreate(const ElementPlan &plan);
    void DoFolderRename(const ElementPlan &plan);
    void DoFolderDelete(const ElementPlan &plan);

    bool StopRequested() const;

    Report &Reports;
    FileDownloader &Downloader;
    const WorkStop *Stop;
    OwnFiles Own;
    // Shared with the downloads started for a section, which walk to their targets through it.
    std::shared_ptr<FolderWalks> Walks = std::make_shared<FolderWalks>();
    // Counts the actions that may have changed what a plan found: a plan judged before the
    // last of them is judged again.
    quint64 Changes = 0;
    // The last action moved or removed a link: a folder the files after it were fetched into
    // may no longer be where their paths lead.
    bool WayMoved = false;
    EarlySync Early;
};

} // namespace vrx
