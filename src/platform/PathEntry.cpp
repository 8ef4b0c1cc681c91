#include "platform/PathEntry.h"

#include "platform/PathDelim.h"

namespace vrx {

namespace {

struct Place {
    Folder Parent;
    QByteArray Leaf; // empty: the path names Parent itself
    int Error = 0;
};

Place Split(const QString &path) {
    const qsizetype cut = LastDelimAt(path);
    Place place;
    place.Leaf = NativeName(path.mid(cut + 1));
    place.Parent = Folder::Open(cut < 0 ? QStringLiteral(".") : path.left(cut + 1), &place.Error);
    return place;
}

} // namespace

EntryInfo LookupPath(const QString &path, bool followLink) {
    const Place place = Split(path);
    if (!place.Parent.IsOpen()) {
        EntryInfo missing;
        missing.Error = place.Error;
        return missing;
    }
    return place.Leaf.isEmpty() ? place.Parent.Identity()
                                : place.Parent.Lookup(place.Leaf, followLink);
}

int RemoveFileAt(const QString &path) {
    const Place place = Split(path);
    if (!place.Parent.IsOpen()) {
        return place.Error;
    }
    return place.Parent.RemoveFile(place.Leaf);
}

} // namespace vrx
