#include "publish/PatchMaker.h"

#include "publish/Cli.h"
#include "trust/Sha256.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <zstd.h>

#include <memory>

namespace vrx::publish {

namespace {

constexpr int PatchLevel = 19;
// zstd's own window for long-distance matching; a smaller file still gets this much.
constexpr int SmallestWindowLog = 27;
constexpr int LargestWindowLog = 31;

// The whole file's bytes, mapped: the compressor reaches anywhere in both files at once.
class MappedFile {
public:
    explicit MappedFile(const QString &path) : File(path) {
        if (!File.open(QIODevice::ReadOnly)) {
            throw Failure(QStringLiteral("cannot read %1: %2").arg(path, File.errorString()));
        }
        Size = File.size();
        if (Size > 0 && Size <= PatchFileLimit) {
            Bytes = File.map(0, Size);
            if (Bytes == nullptr) {
                throw Failure(QStringLiteral("cannot map %1: %2").arg(path, File.errorString()));
            }
        }
    }

    const uchar *Bytes = nullptr; // null for an empty file, and above the limit
    qint64 Size = 0;

private:
    QFile File;
};

int WindowLogFor(qint64 size) {
    int log = SmallestWindowLog;
    while (log < LargestWindowLog && (qint64(1) << log) < size) {
        ++log;
    }
    return log;
}

struct ContextFree {
    void operator()(ZSTD_CCtx *context) const { ZSTD_freeCCtx(context); }
};

void Check(size_t code, const QString &what) {
    if (ZSTD_isError(code)) {
        throw Failure(QStringLiteral("zstd cannot make the patch for %1: %2")
                          .arg(what, QString::fromUtf8(ZSTD_getErrorName(code))));
    }
}

} // namespace

std::optional<MadePatch> MakePatch(const QString &base, const QString &target,
                                   const QString &patch) {
    const MappedFile old(base);
    const MappedFile fresh(target);
    if (old.Size > PatchFileLimit || fresh.Size > PatchFileLimit || fresh.Size == 0) {
        return std::nullopt;
    }
    const std::unique_ptr<ZSTD_CCtx, ContextFree> context(ZSTD_createCCtx());
    if (!context) {
        throw Failure(
            QStringLiteral("zstd cannot make the patch for %1: out of memory").arg(target));
    }
    ZSTD_CCtx *const zstd = context.get();
    Check(ZSTD_CCtx_setParameter(zstd, ZSTD_c_compressionLevel, PatchLevel), target);
    Check(ZSTD_CCtx_setParameter(zstd, ZSTD_c_enableLongDistanceMatching, 1), target);
    Check(ZSTD_CCtx_setParameter(zstd, ZSTD_c_windowLog, WindowLogFor(qMax(old.Size, fresh.Size))),
          target);
    Check(ZSTD_CCtx_setParameter(zstd, ZSTD_c_contentSizeFlag, 1), target);
    Check(ZSTD_CCtx_setParameter(zstd, ZSTD_c_checksumFlag, 1), target);
    Check(ZSTD_CCtx_setPledgedSrcSize(zstd, static_cast<unsigned long long>(fresh.Size)), target);
    Check(ZSTD_CCtx_refPrefix(zstd, old.Bytes, size_t(old.Size)), target);

    const QString folder = QFileInfo(patch).absolutePath();
    if (!QDir().mkpath(folder)) {
        throw Failure(QStringLiteral("cannot create the folder %1").arg(folder));
    }
    QSaveFile out(patch);
    if (!out.open(QIODevice::WriteOnly)) {
        throw Failure(QStringLiteral("cannot write %1: %2").arg(patch, out.errorString()));
    }
    Sha256 hash;
    MadePatch made;
    QByteArray piece(qsizetype(ZSTD_CStreamOutSize()), Qt::Uninitialized);
    ZSTD_inBuffer input{fresh.Bytes, size_t(fresh.Size), 0};
    size_t left = 0;
    do {
        ZSTD_outBuffer output{piece.data(), size_t(piece.size()), 0};
        left = ZSTD_compressStream2(zstd, &output, &input, ZSTD_e_end);
        Check(left, target);
        const QByteArrayView written(piece.constData(), qsizetype(output.pos));
        hash.Update(written);
        made.Size += written.size();
        if (made.Size >= fresh.Size) {
            return std::nullopt; // the unfinished temporary file goes with `out`
        }
        if (out.write(written.data(), written.size()) != written.size()) {
            throw Failure(QStringLiteral("cannot write %1: %2").arg(patch, out.errorString()));
        }
    } while (left != 0);
    if (!out.flush() || !out.commit()) {
        throw Failure(QStringLiteral("cannot write %1: %2").arg(patch, out.errorString()));
    }
    made.Sha256 = hash.Final();
    Sha256 baseHash;
    if (old.Size > 0) {
        baseHash.Update(QByteArrayView(reinterpret_cast<const char *>(old.Bytes), old.Size));
    }
    made.Base = baseHash.Final();
    return made;
}

} // namespace vrx::publish
