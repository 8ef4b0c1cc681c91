#pragma once

#include <QDomElement>
#include <QDomNodeList>
#include <QString>

namespace vrx {

struct LauncherState;
class LauncherView;
class FileDownloader;
class ManifestDocument;

// The six file and folder actions of a manifest section, applied below a base folder.
class UpdateActions {
public:
    UpdateActions(LauncherState &state, LauncherView &view, FileDownloader &downloader,
                  ManifestDocument &document);

    // Applies the section's children in document order. An element whose content is not one
    // piece of text throws LauncherError from there on. An element whose paths would reach
    // outside the base folder is refused and fails the update.
    void StartUpdate(const QDomNodeList &nodes, const QString &baseFolder);

    void DoFileDownload(const QString &fileName, const QString &shownName, const QString &folder,
                        const QString &urlPath);
    void DoFileDelete(const QString &name, const QString &folder);
    void DoFileRename(const QString &name, const QString &folder, const QString &newName);
    void DoFolderCreate(const QString &name, const QString &folder);
    void DoFolderRename(const QString &name, const QString &folder, const QString &newName);
    void DoFolderDelete(const QString &name, const QString &folder);

private:
    void ApplyElement(const QDomElement &element, const QString &baseFolder);
    // Logs the refused path and counts the update as failed, as a failed download does.
    void RefuseUnsafePath(const QString &text);
    void MarkUpdateFailed();
    // The outcome lines shared by the actions that create folders and that rename.
    void CreateFolderAndReport(const QString &path, const QString &shown);
    void MoveAndReport(const QString &name, const QString &folder, const QString &newName);

    LauncherState &State;
    LauncherView &View;
    FileDownloader &Downloader;
    ManifestDocument &Document;
};

// Removes what lies in path (ending with the delimiter), and the folder itself when
// RemoveRoot. Never follows a symbolic link. True when everything asked for was removed.
bool DeleteTree(const QString &path, bool StopOnError, bool RemoveRoot);

} // namespace vrx
