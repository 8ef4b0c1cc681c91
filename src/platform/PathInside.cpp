#include "platform/PathInside.h"

#include "platform/PathInsideCalls.h"
#include "platform/SystemError.h"

#include <QList>

#include <optional>
#include <vector>

namespace vrx {

namespace {

// Each level keeps a folder open; far below any real installation's depth.
constexpr size_t MaxDepth = 256;

// Every separator the system takes, written as "/".
QByteArray Separated(const QByteArray &path) {
    QByteArray out = path;
    for (char &c : out) {
        if (paths::IsSeparator(c)) {
            c = '/';
        }
    }
    return out;
}

QList<QByteArray> Parts(const QByteArray &path) {
    QList<QByteArray> parts;
    for (const QByteArray &part : Separated(path).split('/')) {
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

std::optional<QByteArray> PathBelow(const QByteArray &rootPath, const QByteArray &target,
                                    bool ignoreCase) {
    const QByteArray root = Separated(rootPath);
    const QByteArray wanted = Separated(target);
    if (root.isEmpty()) {
        return std::nullopt;
    }
    if (!ignoreCase) {
        // Byte for byte: a name need not be text in any encoding.
        if (!(wanted == root || wanted.startsWith(root + '/'))) {
            return std::nullopt;
        }
        return wanted.mid(root.size());
    }
    const QString rootText = DecodedName(root);
    const QString wantedText = DecodedName(wanted);
    if (!(wantedText.compare(rootText, Qt::CaseInsensitive) == 0 ||
          wantedText.startsWith(rootText + u'/', Qt::CaseInsensitive))) {
        return std::nullopt;
    }
    return NativeName(wantedText.mid(rootText.size()));
}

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
            if (++links > paths::MostLinks) {
                return Missing(SystemCode::TooManyLinks);
            }
            int error = 0;
            const QByteArray target = current().ReadLink(part, &error);
            if (error != 0) {
                return Missing(error);
            }
            if (paths::IsAbsolute(target)) {
                // Absolute: acceptable only below the root, and then resolved from the root.
                const std::optional<QByteArray> below =
                    PathBelow(root.RealPath(), target, paths::IgnoreCase);
                if (!below) {
                    return Outside();
                }
                stack.clear();
                parts = Parts(*below) + parts;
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
            return Missing(SystemCode::NotFolder);
        }
        if (stack.size() >= MaxDepth) {
            return Missing(SystemCode::NameTooLong);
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
