/*
 * Converts patch elements between attribute texts and checked values, and ties a patch to its file
 * by folder and text. A malformed digest or size yields no element at all, never a half-filled
 * one.
 */
#include "manifest/PatchElement.h"

#include "manifest/ManifestSize.h"
#include "trust/Sha256.h"

namespace vrx {

QString PatchText(const QString &fileText) {
    return fileText + PatchNames::Suffix;
}

// toHex writes lower case, which ReadPatchElement demands of base; a sha256 read in upper case is
// therefore written back in lower case.
QList<std::pair<QString, QString>> PatchElement::Attributes() const {
    return {
        {PatchNames::Dir, Dir},
        {PatchNames::Base, QString::fromLatin1(Base.toHex())},
        {PatchNames::Size, QString::number(Size)},
        {PatchNames::Sha256, QString::fromLatin1(Sha256.toHex())},
        {PatchNames::Url, Url},
    };
}

std::optional<PatchElement> ReadPatchElement(const QString &dir, const QString &url,
                                             const QString &base, const QString &size,
                                             const QString &sha256, const QString &text) {
    const QByteArray baseDigest = Sha256::FromHex(base, Sha256::Letters::LowerCase);
    const std::optional<qint64> bytes = ManifestSize(size);
    if (baseDigest.isEmpty() || !bytes) {
        return std::nullopt;
    }
    PatchElement patch;
    patch.Sha256 = Sha256::FromHex(sha256);
    if (patch.Sha256.isEmpty()) {
        return std::nullopt;
    }
    patch.Base = baseDigest;
    patch.Size = *bytes;
    patch.Dir = dir;
    patch.Url = url;
    patch.Text = text;
    return patch;
}

// Folder and text must match exactly, case included: "arena.pak" takes "arena.pak.zst". Without
// the empty check, a nameless file would claim a patch called ".zst".
bool PatchBelongsTo(const PatchElement &patch, const QString &fileDir, const QString &fileText) {
    return !fileText.isEmpty() && patch.Dir == fileDir && patch.Text == PatchText(fileText);
}

} // namespace vrx
