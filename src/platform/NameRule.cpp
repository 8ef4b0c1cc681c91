#include "platform/Folder.h"

#include "platform/ByteText.h"

namespace vrx {

namespace {

// A byte that is not UTF-8 may be any letter in the file system's own encoding (a FAT disk
// mounted with a Latin-1 code page takes \xe9 and \xc9 for one): every such byte is taken for
// the same, as the one character that ShownText makes of each.
QString Loosely(const QByteArray &name) {
    return ShownText(DecodedName(name));
}

} // namespace

bool SameName(const QByteArray &a, const QByteArray &b, bool ignoreCase) {
    if (a == b) {
        return true;
    }
    return ignoreCase && Loosely(a).compare(Loosely(b), Qt::CaseInsensitive) == 0;
}

} // namespace vrx
