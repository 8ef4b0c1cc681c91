#pragma once

#include "download/FileDownloader.h"
#include "download/OwnFiles.h"
#include "download/StagedLauncher.h"
#include "manifest/ManifestReader.h"
#include "platform/Folder.h"
#include "platform/FolderWalks.h"
#include "platform/PathInside.h"
#include "platform/Result.h"
#include "update/EarlySync.h"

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
    // Folders the section's downloads went to, one for each file system.
    std::vector<Folder> Written;
};

// The folder an action works in: the section's base folder and the action's "dir" below it.
struct ActionFolder {
    const Folder &Base;
    QString BasePath; // ends with the delimiter
    QString Dir;      // "/"-separated, relative to the base; empty for the base itself

    QString Path() const { return BasePath + Dir; }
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
    // With requireFacts (a signed manifest) a file without its size and digest is refused too.
    SectionOutcome StartUpdate(ManifestSections &section, const QString &baseFolder,
                               bool requireFacts = false);

    // fetched: the file's body, when it was fetched ahead of its turn.
    bool DoFileDownload(const QString &fileName, const QString &shownName,
                        const ActionFolder &folder, const QString &urlPath, SectionOutcome &outcome,
                        const FileFacts &facts = {}, DownloadRole role = DownloadRole::Ordinary,
                        PendingDownload *fetched = nullptr);
    void DoFileDelete(const QString &name, const ActionFolder &folder);
    void DoFileRename(const QString &name, const ActionFolder &folder, const QString &newName);
    void DoFolderCreate(const QString &name, const ActionFolder &folder);
    void DoFolderRename(const QString &name, const ActionFolder &folder, const QString &newName);
    void DoFolderDelete(const QString &name, const ActionFolder &folder);

private:
    // The action's texts as paths ("/"-separated), all relative to its folder.
    struct ActionPaths {
        QString Dir;
        QString Name;
        QString NewName;
    };
    // The paths; fails with the first text that may not stand in a manifest at all.
    static Result<ActionPaths> PathsOf(const ManifestAction &action);

    void ApplyElement(const ManifestAction &action, const ActionFolder &base, bool requireFacts,
                      SectionOutcome &outcome, PendingDownload *fetched = nullptr);

    // An action read before its turn, and its file's body when that is being fetched ahead.
    struct Ahead {
        enum class Fetch { Unchecked, FolderMissing, AtItsTurn, Started };
        std::optional<ManifestAction> Action;
        std::exception_ptr Unreadable; // thrown when its turn comes
        Fetch State = Fetch::Unchecked;
        QString SameBody; // where a body with a digest would be resumed from
        std::unique_ptr<PendingDownload> Fetched;
    };
    struct Window {
        std::deque<Ahead> Actions;
        bool AllRead = false;
        bool Fetching = true; // false once the section failed
        bool Filling = false; // FetchAhead is running
    };
    // Reads actions ahead of the one being applied, as far as the window reaches.
    static void ReadAhead(ManifestSections &section, Window &window);
    // Starts the bodies of the coming files, up to the number that run at once.
    void FetchAhead(Window &window, const ActionFolder &root, bool requireFacts);
    // The job of a file that may be fetched before its turn, or why not yet. sameBody: where
    // a body with a digest would be resumed from.
    std::variant<DownloadJob, Ahead::Fetch> AheadJob(const ManifestAction &action,
                                                     const ActionFolder &root, bool requireFacts,
                                                     QString &sameBody) const;
    // Drops what was fetched ahead, so nothing of it is put in place.
    static void DropFetched(Window &window);
    // The declared size and digest of a file element; nothing when they are malformed, or
    // missing while required.
    static std::optional<FileFacts> FactsOf(const ManifestAction &action, bool required);
    // Whether the facts are enough to find a file already in place. The launcher's own file is
    // not looked at: a new launcher always comes through the hand-off.
    static bool MayBeInPlace(const FileFacts &facts);
    // What the action's target is to the launcher; fails with the text to report when its
    // paths lead somewhere they may not go.
    Result<OwnFiles::Role> TargetRole(const ManifestAction &action, const ActionFolder &folder,
                                      const QString &name, const QString &newName) const;
    // Where name leads in the action's folder, through the folders kept for the section.
    PathInside Resolve(const ActionFolder &folder, const QString &name, bool followLast) const;
    // After an action that may make, move or remove a folder, or a link on the way to one.
    void ForgetFolders();
    // What the entry at a resolved place is to the launcher.
    OwnFiles::Role RoleAt(const PathInside &place) const;
    // Logs the refused path and fails the section, as a failed download does.
    void RefuseUnsafePath(const QString &text, SectionOutcome &outcome);
    void MarkUpdateFailed(SectionOutcome &outcome);
    // The section's files reach the disk together, before its number can be recorded: once for
    // each file system they went to.
    static void NoteWritten(Folder folder, SectionOutcome &outcome);
    void MakeDurable(SectionOutcome &outcome);
    // The outcome lines shared by the actions that create folders and that rename.
    void CreateFolderAndReport(const ActionFolder &folder, const QString &relative,
                               const QString &shown);
    void MoveAndReport(const QString &name, const ActionFolder &folder, const QString &newName);

    bool StopRequested() const;

    Report &Reports;
    FileDownloader &Downloader;
    const WorkStop *Stop;
    OwnFiles Own;
    FolderWalks Walks;
    // The last action moved or removed a link: a folder the files after it were fetched into
    // may no longer be where their paths lead.
    bool WayMoved = false;
    EarlySync Early;
};

} // namespace vrx
