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

PathInside Inside(const Folder &parent, const QByteArray &leaf) {
    PathInside result;
    result.Result = PathInside::Outcome::Inside;
    result.Parent = parent.Duplicate();
    result.Leaf = leaf;
    return result;
}

} // namespace

PathInside ResolveInside(const Folder &root, const QString &relative, bool followLast) {
    const QByteArray rootPath = root.RealPath();
    std::vector<Folder> stack;
    stack.push_back(root.Duplicate());
    QList<QByteArray> parts = Parts(NativeName(relative));
    int links = 0;

    while (!parts.isEmpty()) {
        const QByteArray part = parts.takeFirst();
        if (part == "..") {
            if (stack.size() == 1) {
                return Outside();
            }
            stack.pop_back();
            continue;
        }
        const bool last = parts.isEmpty();
        if (last && !followLast) {
            return Inside(stack.back(), part);
        }
        const EntryInfo entry = stack.back().Lookup(part);
        if (entry.IsLink()) {
            if (++links > MaxLinks) {
                return Missing(ELOOP);
            }
            int error = 0;
            const QByteArray target = stack.back().ReadLink(part, &error);
            if (error != 0) {
                return Missing(error);
            }
            if (target.startsWith('/')) {
                // Absolute: acceptable only below the root, and then resolved from the root.
                if (rootPath.isEmpty() ||
                    !(target == rootPath || target.startsWith(rootPath + '/'))) {
                    return Outside();
                }
                stack.resize(1);
                parts = Parts(target.mid(rootPath.size())) + parts;
            } else {
                parts = Parts(target) + parts;
            }
            continue;
        }
        if (last) {
            return Inside(stack.back(), part);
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
        Folder child = stack.back().OpenChild(part, &error);
        if (!child.IsOpen()) {
            // Swapped for something else since the lookup: whatever it is now, not that.
            return Missing(error);
        }
        stack.push_back(std::move(child));
    }
    // The path named a folder itself (the root, or one reached by "..").
    return Inside(stack.back(), QByteArray());
}

} // namespace vrx
