#pragma once

#include "download/FileDownloader.h"
#include "manifest/ManifestReader.h"
#include "platform/Folder.h"

#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace vrx {

// The folder an action works in: the section's base folder and the action's "dir" below it.
// The base is shared with every download started for the section, so none outlives it.
struct ActionFolder {
    std::shared_ptr<const Folder> Base;
    QString BasePath; // ends with the delimiter
    QString Dir;      // "/"-separated, relative to the base; empty for the base itself

    QString Path() const { return BasePath + Dir; }
};

// What a file element fetches, and what was found of its target.
struct FilePlan {
    FileFacts Facts;
    DownloadRole Role = DownloadRole::Ordinary;
    bool FolderExists = false; // its folder was there: no folder line, and it may be fetched ahead
    // Where a body with a digest would be resumed from; empty without a digest.
    QString SameBody;
    // The whole file from the update path.
    DownloadJob Whole;
    // Another way to the same bytes: patches against the installed copy, tried first at the
    // file's turn, the whole file fetched when none can be used. Only for an ordinary file
    // the signature vouches for; their names are the file's own with the suffix.
    std::vector<PatchElement> Patches;
};

// One action element as the section judges it, from its texts and the disk as the actions before
// it left it: the paths it works on and, for a file, what the file is to the launcher and the job
// that fetches it; or why it may not act at all. The fetch-ahead window and the element's turn
// take the same plan, so they cannot disagree.
struct ElementPlan {
    ManifestAction::Kind Type = ManifestAction::Kind::File;
    QString Shown; // the element's text, as the outcome lines name it
    ActionFolder At;
    QString Name;                 // "/"-separated, relative to At
    QString NewName;              // the same, for the actions that rename
    std::optional<FilePlan> File; // for a file element that may act
    // The line that reports why the element may not act; empty when it may.
    QString Refusal;

    bool IsRefused() const { return !Refusal.isEmpty(); }
};

} // namespace vrx
