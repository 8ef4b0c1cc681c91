#include "support/Patches.h"

#include <zstd.h>

#include <QRandomGenerator>

#include <algorithm>

namespace vrx::test {

QByteArray MakePatch(const QByteArray &base, const QByteArray &target, int level) {
    ZSTD_CCtx *context = ZSTD_createCCtx();
    const qint64 largest = std::max<qint64>(std::max(base.size(), target.size()), 1);
    int windowLog = 27;
    while (windowLog < 31 && (qint64(1) << windowLog) < largest) {
        ++windowLog;
    }
    ZSTD_CCtx_setParameter(context, ZSTD_c_compressionLevel, level);
    ZSTD_CCtx_setParameter(context, ZSTD_c_enableLongDistanceMatching, 1);
    ZSTD_CCtx_setParameter(context, ZSTD_c_windowLog, windowLog);
    ZSTD_CCtx_setParameter(context, ZSTD_c_contentSizeFlag, 1);
    ZSTD_CCtx_refPrefix(context, base.constData(), size_t(base.size()));
    QByteArray patch(qsizetype(ZSTD_compressBound(size_t(target.size()))), Qt::Uninitialized);
    const size_t made = ZSTD_compress2(context, patch.data(), size_t(patch.size()),
                                       target.constData(), size_t(target.size()));
    ZSTD_freeCCtx(context);
    if (ZSTD_isError(made)) {
        qFatal("zstd: %s", ZSTD_getErrorName(made));
    }
    patch.truncate(qsizetype(made));
    return patch;
}

QByteArray NoiseBytes(qint64 size, quint32 seed) {
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator random(seed);
    const qint64 words = size / 4;
    random.fillRange(reinterpret_cast<quint32 *>(bytes.data()), words);
    for (qint64 i = words * 4; i < size; ++i) {
        bytes[i] = char(random.generate());
    }
    return bytes;
}

QByteArray EditedCopy(const QByteArray &base, quint32 seed) {
    QByteArray edited = base;
    QRandomGenerator random(seed);
    // About one byte in a hundred changed, in runs of up to 64 bytes.
    const qint64 runs = std::max<qint64>(1, base.size() / 100 / 32);
    for (qint64 i = 0; i < runs && !edited.isEmpty(); ++i) {
        const qint64 at = qint64(random.bounded(quint64(edited.size())));
        const qint64 length = std::min<qint64>(1 + random.bounded(64), edited.size() - at);
        for (qint64 j = 0; j < length; ++j) {
            edited[at + j] = char(random.generate());
        }
    }
    const qint64 insertAt = edited.size() / 3;
    edited.insert(insertAt, NoiseBytes(std::max<qint64>(1, base.size() / 200), seed + 1));
    return edited;
}

} // namespace vrx::test
