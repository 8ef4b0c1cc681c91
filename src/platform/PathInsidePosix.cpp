#include "platform/PathInside.h"

#include <QList>

#include <cerrno>
#include <vector>

namespace vrx {

namespace {

// As the system itself allows.
constexpr int MaxLinks = 40;
// Each level keeps a folder open; far below any real installation's depth.
constexpr size_t MaxDepth = 256;

QList<QByteArray> Parts(const QByteArray &path) {
    QList<QByteArray> parts;
    for (const QByteArray &part : path.split('/')) {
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
                return Missing(ELOOP);
            }
            int error = 0;
            const QByteArray target = current().ReadLink(part, &error);
            if (error != 0) {
                return Missing(error);
            }
            if (target.startsWith('/')) {
                // Absolute: acceptable only below the root, and then resolved from the root.
                const QByteArray rootPath = root.RealPath();
                if (rootPath.isEmpty() ||
                    !(target == rootPath || target.startsWith(rootPath + '/'))) {
                    return Outside();
                }
                stack.clear();
                parts = Parts(target.mid(rootPath.size())) + parts;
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
            return Missing(ENOTDIR);
        }
        if (stack.size() >= MaxDepth) {
            return Missing(ENAMETOOLONG);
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
