#pragma once

#include <QByteArray>
#include <QString>

namespace vrx::publish {

// A file's length and SHA-256, as a manifest declares them.
struct FileDigest {
    qint64 Size = 0;
    QByteArray Sha256Hex; // 64 lowercase hex digits
};

// Reads the file through. Throws Failure when it cannot be read.
FileDigest DigestOfFile(const QString &path);

// Copies `source` to `target` (made or replaced as a whole, its folder made first) and gives
// the digest of the bytes that were written, so the manifest declares exactly what the server
// holds even if the source changed meanwhile. Throws Failure.
FileDigest CopyWithDigest(const QString &source, const QString &target);

} // namespace vrx::publish
