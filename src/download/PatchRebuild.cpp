/*
 * Rebuilds a file by decoding a zstd frame against the old file's bytes. The declared size must
 * equal outSize before decoding starts; then the decoder writes straight into out, and produced
 * sees each new stretch in order. Success means one complete frame, no bytes after it and out
 * filled exactly. After a failure, out may hold a partial file that produced has already seen.
 */
#include "download/PatchRebuild.h"

#define ZSTD_STATIC_LINKING_ONLY // the stable output buffer
#include <zstd.h>

#include <algorithm>
#include <memory>

namespace vrx {

namespace {

// The patch is handed to the decoder a slice at a time, so the new bytes reach `produced`
// (the digest on another core) while the rest is still being rebuilt.
constexpr size_t SliceSize = 4 * 1024 * 1024;

struct FreeContext {
    void operator()(ZSTD_DCtx *context) const { ZSTD_freeDCtx(context); }
};

QString Damaged(size_t code) {
    return QStringLiteral("the patch is damaged (%1)")
        .arg(QString::fromLatin1(ZSTD_getErrorName(code)));
}

} // namespace

Status RebuildFromPatch(QByteArrayView base, QByteArrayView patch, char *out, qint64 outSize,
                        const std::function<void(QByteArrayView)> &produced) {
    const unsigned long long declared =
        ZSTD_getFrameContentSize(patch.data(), size_t(patch.size()));
    // Both markers are huge unsigned values, so they are ruled out before the comparison: an
    // outSize of -1 would otherwise equal the unknown-size marker.
    if (declared == ZSTD_CONTENTSIZE_ERROR || declared == ZSTD_CONTENTSIZE_UNKNOWN) {
        return Failure{QStringLiteral("the patch is damaged (no frame with its content size)")};
    }
    if (declared != (unsigned long long)outSize) {
        return Failure{
            QStringLiteral("the patch makes %1 bytes, the file has %2").arg(declared).arg(outSize)};
    }
    const std::unique_ptr<ZSTD_DCtx, FreeContext> context(ZSTD_createDCtx());
    if (!context) {
        return Failure{QStringLiteral("the patch could not be read (out of memory)")};
    }
    // A stable output buffer lets the decoder look back into out instead of keeping its own
    // window, so out must neither move nor change until the frame ends.
    for (const auto &[parameter, value] :
         {std::pair{ZSTD_d_windowLogMax, PatchWindowLogMax}, {ZSTD_d_stableOutBuffer, 1}}) {
        if (const size_t set = ZSTD_DCtx_setParameter(context.get(), parameter, value);
            ZSTD_isError(set)) {
            return Failure{Damaged(set)};
        }
    }
    // The prefix is referenced, not copied: base must stay alive and unchanged through the loop
    // below.
    if (const size_t referenced =
            ZSTD_DCtx_refPrefix(context.get(), base.data(), size_t(base.size()));
        ZSTD_isError(referenced)) {
        return Failure{Damaged(referenced)};
    }
    ZSTD_outBuffer output{out, size_t(outSize), 0};
    ZSTD_inBuffer input{patch.data(), 0, 0};
    size_t left = 1; // what the decoder still expects; 0 once the frame is complete
    while (left != 0) {
        if (input.pos == input.size) {
            if (input.size == size_t(patch.size())) {
                return Failure{QStringLiteral("the patch ends before the file does")};
            }
            // Only the end moves; pos keeps its place. A 10 MiB patch is offered up to 4, then 8,
            // then 10 MiB.
            input.size = std::min(size_t(patch.size()), input.size + SliceSize);
        }
        const size_t before = output.pos;
        left = ZSTD_decompressStream(context.get(), &output, &input);
        if (ZSTD_isError(left)) {
            return Failure{Damaged(left)};
        }
        // A call may take input without yielding output, and then there is nothing to report.
        if (output.pos > before) {
            produced(QByteArrayView(out + before, qsizetype(output.pos - before)));
        }
        if (left != 0 && output.pos == output.size && input.pos == input.size &&
            input.size == size_t(patch.size())) {
            return Failure{QStringLiteral("the patch ends before the file does")};
        }
    }
    // One frame and nothing after it: anything more is not what the publisher wrote.
    if (input.pos != size_t(patch.size())) {
        return Failure{QStringLiteral("the patch is damaged (bytes after its frame)")};
    }
    if (output.pos != size_t(outSize)) {
        return Failure{QStringLiteral("the patch makes %1 bytes, the file has %2")
                           .arg(output.pos)
                           .arg(outSize)};
    }
    return {};
}

} // namespace vrx
