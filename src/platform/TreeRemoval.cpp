#include "platform/TreeRemoval.h"

#include "platform/PathDelim.h"
#include "platform/SystemError.h"
#include "platform/TreeRemovalCalls.h"

#include <limits>

namespace vrx {

namespace {

using trees::Listed;
using trees::Mount;

// Deep enough for any installation, and a bound on the folders held open at once.
constexpr int MaxWalkDepth = 64;

int RemoveContents(NativeHandle folder, bool stopOnError, const Mount &walk);

// Empties the folder `name` inside parent and, with removeRoot, removes it. A folder swapped
// for a link since it was listed is removed as the link it now is, never walked.
int RemoveFolder(NativeHandle parent, const QByteArray &name, bool stopOnError, bool removeRoot,
                 const Mount &walk) {
    int error = 0;
    const NativeHandle folder = trees::OpenFolder(parent, name, removeRoot, &error);
    if (folder == NoHandle) {
        return error;
    }
    int code = 0;
    switch (trees::Check(folder, walk)) {
    case trees::OpenedAs::Walk:
        code = RemoveContents(folder, stopOnError, walk);
        break;
    case trees::OpenedAs::OtherMount:
        code = SystemCode::CrossesMount;
        break;
    case trees::OpenedAs::NotFolder:
        code = removeRoot ? 0 : SystemCode::NotFolder;
        break;
    }
    if (code == 0 && removeRoot) {
        code = trees::RemoveEmptyFolder(parent, name, folder);
    }
    trees::Close(folder);
    return code;
}

int RemoveEntry(NativeHandle folder, Listed &entry, bool stopOnError, const Mount &walk) {
    if (const int error = trees::Describe(folder, entry)) {
        return error;
    }
    // Where another mount begins, the removal fails as at a folder it may not change.
    if (trees::LeavesMount(folder, entry, walk)) {
        return SystemCode::CrossesMount;
    }
    if (entry.Type == EntryInfo::Kind::Directory) {
        // A folder that is not plain fails, as deleting a folder as a file does.
        return entry.Plain ? RemoveFolder(folder, entry.Name, stopOnError, true, walk)
                           : SystemCode::IsFolder;
    }
    if (entry.Type == EntryInfo::Kind::File && entry.ReadOnly) {
        return SystemCode::AccessDenied; // the read-only file stops the walk
    }
    return trees::RemoveEntry(folder, entry);
}

int RemoveContents(NativeHandle folder, bool stopOnError, const Mount &walk) {
    int code = 0;
    const int listed = trees::ForEach(folder, [&](Listed &entry) {
        code = RemoveEntry(folder, entry, stopOnError, walk);
        return code == 0 || !stopOnError;
    });
    // A folder that cannot be listed is not emptied, whatever else went well.
    return listed != 0 ? listed : code;
}

bool Taken(NativeHandle folder, Listed &entry, const std::vector<FileRule> &rules) {
    for (const FileRule &rule : rules) {
        if (!rule.Matches(entry.Name)) {
            continue;
        }
        // Only a name that matched is worth asking the system about.
        if (rule.ModifiedBeforeMs == std::numeric_limits<qint64>::max() ||
            (trees::Describe(folder, entry) == 0 && entry.ModifiedMs < rule.ModifiedBeforeMs)) {
            return true;
        }
    }
    return false;
}

void RemoveMatching(NativeHandle folder, const std::vector<FileRule> &rules, int depth,
                    const Mount &walk) {
    trees::ForEach(folder, [&](Listed &entry) {
        if (entry.Type == EntryInfo::Kind::Missing && trees::Describe(folder, entry) != 0) {
            return true;
        }
        if (entry.Type == EntryInfo::Kind::Directory && depth < MaxWalkDepth) {
            if (trees::LeavesMount(folder, entry, walk)) {
                return true;
            }
            int error = 0;
            const NativeHandle child = trees::OpenFolder(folder, entry.Name, false, &error);
            if (child != NoHandle) {
                if (trees::Check(child, walk) == trees::OpenedAs::Walk) {
                    RemoveMatching(child, rules, depth + 1, walk);
                }
                trees::Close(child);
            }
        } else if (entry.Type == EntryInfo::Kind::File && Taken(folder, entry, rules)) {
            // What cannot be removed is left for the next walk.
            trees::RemoveEntry(folder, entry);
        }
        return true;
    });
}

} // namespace

void RemoveFilesNamed(const Folder &root, std::initializer_list<FileRule> rules) {
    if (root.IsOpen() && rules.size() > 0) {
        RemoveMatching(root.Handle(), std::vector<FileRule>(rules), 0,
                       trees::MountOf(root.Handle()));
    }
}

int RemoveTree(const Folder &parent, const QByteArray &name, bool stopOnError, bool removeRoot) {
    const EntryInfo found = parent.Lookup(name);
    if (!found.Exists()) {
        return found.Error;
    }
    // The tree is removed on the mount its parent lies on, never on one mounted below it.
    const Mount walk = trees::MountOf(parent.Handle());
    Listed entry;
    entry.Name = name;
    entry.Type = found.Type;
    if (trees::LeavesMount(parent.Handle(), entry, walk)) {
        return SystemCode::CrossesMount;
    }
    if (!found.IsDirectory()) {
        return SystemCode::NotFolder;
    }
    return RemoveFolder(parent.Handle(), name, stopOnError, removeRoot, walk);
}

bool DeleteTree(const QString &path, bool StopOnError, bool RemoveRoot) {
    QString withoutDelim = IncludeTrailingDelim(path);
    withoutDelim.chop(1);
    const qsizetype cut = LastDelimAt(withoutDelim);
    const QString parentPath = cut < 0 ? QStringLiteral(".") : withoutDelim.left(cut + 1);
    const QByteArray name = NativeName(cut < 0 ? withoutDelim : withoutDelim.mid(cut + 1));
    int error = 0;
    const Folder parent = Folder::Open(parentPath, &error);
    const int code = parent.IsOpen() ? RemoveTree(parent, name, StopOnError, RemoveRoot) : error;
    if (code != 0) {
        trees::KeepError(code);
        return false;
    }
    return true;
}

} // namespace vrx
