#include "publish/FileDigest.h"

#include "publish/Cli.h"
#include "trust/Sha256.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace vrx::publish {

namespace {

constexpr qint64 Piece = 1 << 20;

// Feeds the file to `sink` piece by piece and gives its digest.
template <typename Sink> FileDigest ReadThrough(const QString &path, Sink sink) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw Failure(QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
    }
    Sha256 hash;
    FileDigest digest;
    while (true) {
        const QByteArray piece = file.read(Piece);
        if (file.error() != QFileDevice::NoError) {
            throw Failure(QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
        }
        if (piece.isEmpty()) {
            break;
        }
        hash.Update(piece);
        digest.Size += piece.size();
        sink(piece);
    }
    digest.Sha256Hex = hash.Final().toHex();
    return digest;
}

} // namespace

FileDigest DigestOfFile(const QString &path) {
    return ReadThrough(path, [](const QByteArray &) {});
}

FileDigest CopyWithDigest(const QString &source, const QString &target) {
    const QString folder = QFileInfo(target).absolutePath();
    if (!QDir().mkpath(folder)) {
        throw Failure(QStringLiteral("cannot create the folder %1").arg(folder));
    }
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly)) {
        throw Failure(QStringLiteral("cannot write %1: %2").arg(target, out.errorString()));
    }
    const FileDigest digest = ReadThrough(source, [&out, &target](const QByteArray &piece) {
        if (out.write(piece) != piece.size()) {
            throw Failure(QStringLiteral("cannot write %1: %2").arg(target, out.errorString()));
        }
    });
    if (!out.flush() || !out.commit()) {
        throw Failure(QStringLiteral("cannot write %1: %2").arg(target, out.errorString()));
    }
    return digest;
}

} // namespace vrx::publish
