#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace vrx::publish {

// A patch as release publishes it: its own size and digest, and the digest of the bytes it
// applies to (32-byte digests).
struct MadePatch {
    qint64 Size = 0;
    QByteArray Sha256;
    QByteArray Base;
};

// The largest file, old or new, that gets a patch: zstd's window reaches at most 2 GiB back,
// and the base must lie wholly inside it. Both files are mapped while the patch is made, and
// the compressor's tables take about as much again at this level.
constexpr qint64 PatchFileLimit = qint64(1) << 31;

// Writes `patch` (replaced as a whole, its folder made first): one zstd frame that rebuilds
// `target`'s bytes with `base`'s bytes as its reference prefix, long-distance matching on,
// level 19, a window that covers the larger file, the content size in its header. Nothing,
// and no file left behind, when either file is above PatchFileLimit or the patch would not be
// smaller than `target` itself: a player is then better served by the whole file. Throws
// Failure when a file cannot be read or written, or zstd refuses.
std::optional<MadePatch> MakePatch(const QString &base, const QString &target,
                                   const QString &patch);

} // namespace vrx::publish
