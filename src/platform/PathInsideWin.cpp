#include "platform/PathInside.h"

#include "platform/WinFiles.h"

#include <QList>

#include <vector>

namespace vrx {

namespace {

// As the system itself allows for one path.
constexpr int MaxLinks = 63;
// Each level keeps a folder open; far below any real installation's depth.
constexpr size_t MaxDepth = 256;

// Split at either separator: a link's target is written the system's way.
QList<QByteArray> Parts(const QByteArray &path) {
    QList<QByteArray> parts;
    for (const QByteArray &part : QByteArray(path).replace('\\', '/').split('/')) {
        if (!part.isEmpty() && part != ".") {
            parts.append(part);
        }
    }
    return parts;
}

PathInside Missing(int error) {
    PathInside result;
    result.Result = PathInside::Outcome::Missing;
    result.Error = error;
    return result;
}

PathInside Outside() {
    PathInside result;
    result.Result = PathInside::Outcome::Outside;
    return result;
}

PathInside Inside(const Folder &root, std::vector<Folder> &stack, const QByteArray &leaf) {
    PathInside result;
    result.Result = PathInside::Outcome::Inside;
    result.Root = &root;
    if (!stack.empty()) {
        result.Below = std::move(stack.back());
    }
    result.Leaf = leaf;
    return result;
}

// "C:\\x", "\\server\\share", or "\\x" (rooted on the current drive): anything but a path
// relative to the link's own folder.
bool IsAbsolute(const QByteArray &target) {
    return target.startsWith('\\') || target.startsWith('/') ||
           (target.size() >= 2 && target[1] == ':');
}

} // namespace

PathInside ResolveInside(const Folder &root, const QString &relative, bool followLast) {
    // The folders below the root that the walk went into; the root itself is only borrowed.
    std::vector<Folder> stack;
    const auto current = [&]() -> const Folder & { return stack.empty() ? root : stack.back(); };
    QList<QByteArray> parts = Parts(NativeName(relative));
    int links = 0;

    while (!parts.isEmpty()) {
        const QByteArray part = parts.takeFirst();
        if (part == "..") {
            if (stack.empty()) {
                return Outside();
            }
            stack.pop_back();
            continue;
        }
        const bool last = parts.isEmpty();
        if (last && !followLast) {
            return Inside(root, stack, part);
        }
        const EntryInfo entry = current().Lookup(part);
        if (entry.IsLink()) {
            if (++links > MaxLinks) {
                return Missing(ERROR_CANT_RESOLVE_FILENAME);
            }
            int error = 0;
            const QByteArray target = current().ReadLink(part, &error);
            if (error != 0) {
                return Missing(error);
            }
            if (IsAbsolute(target)) {
                // Absolute: acceptable only below the root, and then resolved from the root.
                // Names on Windows match whatever their case.
                const QString rootPath = DecodedName(root.RealPath());
                const QString wanted = DecodedName(target).replace(u'/', u'\\');
                if (rootPath.isEmpty() ||
                    !(wanted.compare(rootPath, Qt::CaseInsensitive) == 0 ||
                      wanted.startsWith(rootPath + u'\\', Qt::CaseInsensitive))) {
                    return Outside();
                }
                stack.clear();
                parts = Parts(NativeName(wanted.mid(rootPath.size()))) + parts;
            } else {
                parts = Parts(target) + parts;
            }
            continue;
        }
        if (last) {
            PathInside found = Inside(root, stack, part);
            found.LeafEntry = entry;
            return found;
        }
        if (!entry.Exists()) {
            return Missing(entry.Error);
        }
        if (!entry.IsDirectory()) {
            return Missing(ERROR_DIRECTORY);
        }
        if (stack.size() >= MaxDepth) {
            return Missing(ERROR_FILENAME_EXCED_RANGE);
        }
        int error = 0;
        Folder child = current().OpenChild(part, &error);
        if (!child.IsOpen()) {
            // Swapped for something else since the lookup: whatever it is now, not that.
            return Missing(error);
        }
        stack.push_back(std::move(child));
    }
    // The path named a folder itself (the root, or one reached by "..").
    return Inside(root, stack, QByteArray());
}

} // namespace vrx
