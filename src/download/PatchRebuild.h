#pragma once

#include "platform/Result.h"

#include <QByteArrayView>

#include <functional>

namespace vrx {

// The largest window a patch may ask for: 2 GiB, which covers any file a patch is made for.
inline constexpr int PatchWindowLogMax = 31;

// Rebuilds a file from a patch: one zstd frame made with the old bytes as its reference
// prefix. The new bytes go straight into out, which holds exactly outSize bytes (a mapped
// file): the decoder then keeps no window of its own, and memory stays small however large
// the file. produced sees each stretch of new bytes once, in order, as it is done. Fails with
// the reason when the patch is damaged, does not end where it should, or makes another size.
Status RebuildFromPatch(QByteArrayView base, QByteArrayView patch, char *out, qint64 outSize,
                        const std::function<void(QByteArrayView)> &produced);

} // namespace vrx
