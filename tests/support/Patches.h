#pragma once

#include <QByteArray>

namespace vrx::test {

// A patch from base to target as the publisher makes one: one zstd frame with base as its
// reference prefix, long-distance matching, a window that covers both, level 19, the content
// size in the header.
QByteArray MakePatch(const QByteArray &base, const QByteArray &target, int level = 19);

// Bytes that do not compress, the same for the same seed.
QByteArray NoiseBytes(qint64 size, quint32 seed);
// base with a few scattered edits and one block inserted, as a changed game archive looks.
QByteArray EditedCopy(const QByteArray &base, quint32 seed);

} // namespace vrx::test
