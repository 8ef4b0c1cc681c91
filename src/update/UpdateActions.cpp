#include "update/UpdateActions.h"

#include "app/LauncherState.h"
#include "app/LauncherView.h"
#include "platform/PathDelim.h"
#include "platform/PosixFiles.h"
#include "update/FileDownloader.h"
#include "update/ManifestDocument.h"
#include "update/SafePath.h"

#include <QDir>
#include <QHash>

#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace vrx {

namespace {

// Follows links, like the existence tests the manifests were written against.
bool IsDirectory(const QString &path) {
    struct stat info {};
    return ::stat(NativePath(path).constData(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Anything but a folder, a symbolic link included: deleting or renaming it acts on the link
// and never on what it points to.
bool FileEntryAt(const QString &path, struct stat &info) {
    return ::lstat(NativePath(path).constData(), &info) == 0 && !S_ISDIR(info.st_mode);
}

// The manifests' move-file call never replaces an existing name, while rename(2) would.
bool MoveWithoutReplacing(const QString &from, const QString &to) {
    const QByteArray source = NativePath(from);
    const QByteArray target = NativePath(to);
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) ==
        0) {
        return true;
    }
    if (errno != EINVAL && errno != ENOSYS) {
        return false;
    }
    // File systems without the flag: test first, then rename (only this run writes here).
    struct stat info {};
    if (::lstat(target.constData(), &info) == 0) {
        errno = EEXIST;
        return false;
    }
    return ::rename(source.constData(), target.constData()) == 0;
}

enum class Action { File, Delete, Rename, Crdir, Rendir, Remdir };

// Only these element names (letter case included) are actions; anything else is passed over.
std::optional<Action> ActionNamed(const QString &tag) {
    static const QHash<QString, Action> actions = {
        {QStringLiteral("file"), Action::File},     {QStringLiteral("delete"), Action::Delete},
        {QStringLiteral("rename"), Action::Rename}, {QStringLiteral("crdir"), Action::Crdir},
        {QStringLiteral("rendir"), Action::Rendir}, {QStringLiteral("remdir"), Action::Remdir},
    };
    const auto found = actions.constFind(tag);
    return found == actions.constEnd() ? std::nullopt : std::optional<Action>(*found);
}

} // namespace

UpdateActions::UpdateActions(LauncherState &state, LauncherView &view, FileDownloader &downloader,
                             ManifestDocument &document)
    : State(state), View(view), Downloader(downloader), Document(document) {}

void UpdateActions::StartUpdate(const QDomNodeList &nodes, const QString &baseFolder) {
    const QString base = IncludeTrailingDelim(baseFolder);
    for (int index = 0; index < nodes.size(); ++index) {
        const QDomNode node = nodes.at(index);
        if (node.isElement()) {
            ApplyElement(node.toElement(), base);
        }
    }
}

void UpdateActions::ApplyElement(const QDomElement &element, const QString &base) {
    const std::optional<Action> action = ActionNamed(element.tagName());
    if (!action) {
        return;
    }
    const bool isFile = *action == Action::File;
    const bool hasNewName = *action == Action::Rename || *action == Action::Rendir;

    // Attributes and text in the order the element's action reads them, so an element with
    // bad content fails at the same point.
    const QString newNameText =
        hasNewName ? element.attribute(QStringLiteral("newname")) : QString();
    const QString dirText = element.attribute(QStringLiteral("dir"));
    const QString url = isFile ? element.attribute(QStringLiteral("url")) : QString();
    const QString text = ElementText(element);

    const auto dir = ManifestRelativePath(dirText);
    if (!dir) {
        return RefuseUnsafePath(dirText);
    }
    const auto name = ManifestRelativePath(text);
    if (!name) {
        return RefuseUnsafePath(text);
    }
    const auto newName = ManifestRelativePath(newNameText);
    if (!newName) {
        return RefuseUnsafePath(newNameText);
    }
    if (isFile && !IsSafeUrlPath(url)) {
        return RefuseUnsafePath(url);
    }

    // The texts are harmless; what they name must also stay inside once symbolic links
    // on the way are resolved. The download writes through a link at its target, the other
    // actions act on the last part itself.
    const QString folder = base + *dir;
    const QString target = folder + *name;
    if (!LiesWithin(base, folder, false)) {
        return RefuseUnsafePath(folder);
    }
    if (!LiesWithin(base, target, isFile)) {
        return RefuseUnsafePath(target);
    }
    if (hasNewName && !LiesWithin(base, folder + *newName, false)) {
        return RefuseUnsafePath(folder + *newName);
    }
    // Removing the base folder itself would take the whole installation with it.
    const QString removed = QDir::cleanPath(*dir + *name);
    if (*action == Action::Remdir && (removed.isEmpty() || removed == QLatin1String("."))) {
        return RefuseUnsafePath(target);
    }

    switch (*action) {
    case Action::File:
        return DoFileDownload(*name, text, folder, url);
    case Action::Delete:
        return DoFileDelete(*name, folder);
    case Action::Rename:
        return DoFileRename(*name, folder, *newName);
    case Action::Crdir:
        return DoFolderCreate(*name, folder);
    case Action::Rendir:
        return DoFolderRename(*name, folder, *newName);
    case Action::Remdir:
        return DoFolderDelete(*name, folder);
    }
}

void UpdateActions::RefuseUnsafePath(const QString &text) {
    View.AddMsg(QStringLiteral("Error: Unsafe path in update: ") + text);
    MarkUpdateFailed();
}

void UpdateActions::MarkUpdateFailed() {
    View.AddMsg(QStringLiteral("Update failed."));
    Document.SetInactive();
    View.EnableButton();
    State.UpdateFailed = true;
}

void UpdateActions::DoFileDownload(const QString &fileName, const QString &shownName,
                                   const QString &folder, const QString &urlPath) {
    State.DownloadName = shownName;
    if (!IsDirectory(folder)) {
        // One level only: a missing parent makes the call fail, and the save then fails too.
        CreateFolderAndReport(folder, folder);
    }
    if (!Downloader.DownloadFile(urlPath + fileName, folder + fileName, false)) {
        MarkUpdateFailed();
    }
}

void UpdateActions::CreateFolderAndReport(const QString &path, const QString &shown) {
    if (::mkdir(NativePath(path).constData(), 0777) == 0) {
        View.AddMsg(shown + QStringLiteral(" folder created."));
    } else {
        const int error = errno;
        View.AddMsg(shown + QStringLiteral(" folder create error ") + QString::number(error));
    }
}

void UpdateActions::MoveAndReport(const QString &name, const QString &folder,
                                  const QString &newName) {
    if (MoveWithoutReplacing(folder + name, folder + newName)) {
        View.AddMsg(name + QStringLiteral(" renamed to ") + newName);
    } else {
        const int error = errno;
        View.AddMsg(name + QStringLiteral(" renaming error ") + QString::number(error));
    }
}

void UpdateActions::DoFileDelete(const QString &name, const QString &folder) {
    const QString path = folder + name;
    struct stat info {};
    if (!FileEntryAt(path, info) || IsReadOnlyFile(info)) {
        return;
    }
    if (::unlink(NativePath(path).constData()) == 0) {
        View.AddMsg(name + QStringLiteral(" deleted."));
    }
}

void UpdateActions::DoFileRename(const QString &name, const QString &folder,
                                 const QString &newName) {
    struct stat info {};
    if (!FileEntryAt(folder + name, info)) {
        return;
    }
    MoveAndReport(name, folder, newName);
}

void UpdateActions::DoFolderCreate(const QString &name, const QString &folder) {
    const QString path = folder + name;
    if (!IsDirectory(path)) {
        CreateFolderAndReport(path, name);
    }
}

void UpdateActions::DoFolderRename(const QString &name, const QString &folder,
                                   const QString &newName) {
    MoveAndReport(name, folder, newName);
}

void UpdateActions::DoFolderDelete(const QString &name, const QString &folder) {
    const QString path = folder + name;
    if (!IsDirectory(path)) {
        return;
    }
    if (DeleteTree(path + PathDelim, true, true)) {
        View.AddMsg(name + QStringLiteral(" folder deleted."));
    } else {
        const int error = errno;
        View.AddMsg(name + QStringLiteral(" folder delete error ") + path + QStringLiteral(" - ") +
                    QString::number(error));
    }
}

} // namespace vrx
