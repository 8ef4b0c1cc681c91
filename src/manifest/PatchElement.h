#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>
#include <utility>

namespace vrx {

// A patch lets a launcher rebuild a changed file from the bytes it already has. It is written
// as an element of its own right after its file element, a sibling in the same section (a child
// would break the file element's text for launchers that know nothing of patches):
//
//   <file dir='maps\' url='36/maps/' size='...' sha256='NEW'>arena.pak</file>
//   <patch dir='maps\' base='OLD' size='...' sha256='PATCH'
//   url='36/patches/maps/'>arena.pak.zst</patch>
//
// The publisher writes it and the launcher reads it by these rules alone.
namespace PatchNames {
inline const QString Element = QStringLiteral("patch");
inline const QString Dir = QStringLiteral("dir");
inline const QString Base = QStringLiteral("base");
inline const QString Size = QStringLiteral("size");
inline const QString Sha256 = QStringLiteral("sha256");
inline const QString Url = QStringLiteral("url");
// A patch's text is its file's text with this added.
inline const QString Suffix = QStringLiteral(".zst");
} // namespace PatchNames

// The text a patch of the file named fileText carries.
QString PatchText(const QString &fileText);

// One patch element, read once. Base and Sha256 are 32-byte digests.
struct PatchElement {
    QString Dir;
    QString Url;
    QString Text;
    QByteArray Base;   // the SHA-256 of the installed bytes it applies to
    qint64 Size = 0;   // the patch's own size
    QByteArray Sha256; // the patch's own digest

    // Where the patch lies below the update path, as a file's download path is built.
    QString DownloadPath() const { return Url + Text; }

    // The attributes in the order the publisher writes them, values as written.
    QList<std::pair<QString, QString>> Attributes() const;
};

// A patch element from its attributes and text as written. Nothing when base, size or sha256
// is missing or malformed: base must be 64 lower-case hex digits, size a decimal of at most 18
// digits, sha256 64 hex digits, as a file's are. Such an element is passed over without a word.
std::optional<PatchElement> ReadPatchElement(const QString &dir, const QString &url,
                                             const QString &base, const QString &size,
                                             const QString &sha256, const QString &text);

// A patch belongs to the nearest preceding file element of its section, and only when it
// names the same folder and that file's text with the suffix; otherwise it is passed over.
bool PatchBelongsTo(const PatchElement &patch, const QString &fileDir, const QString &fileText);

} // namespace vrx
