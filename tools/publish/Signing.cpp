#include "publish/Signing.h"

#include "publish/AtomicWrite.h"
#include "publish/Cli.h"
#include "trust/Signature.h"

#include <QFile>

namespace vrx::publish {

namespace {

// An ed25519 secret key holds 64 bytes; a signing library is not needed to tell that a file
// holds something else entirely.
constexpr qsizetype SecretKeyBytes = 64;

} // namespace

QByteArray ReadSecretKey(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw Failure(QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
    }
    // A key file holds one line; the cap keeps a wrong file from being slurped.
    const QByteArray key = file.read(4096).trimmed();
    const auto decoded =
        QByteArray::fromBase64Encoding(key, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() != SecretKeyBytes) {
        throw Failure(QStringLiteral("%1 does not hold a secret key made by keygen").arg(path));
    }
    return key;
}

QString KeyIdOfSecret(const QByteArray &secretKey) {
    const Result<PublicKey> key = PublicKey::OfSecretKey(secretKey);
    if (!key) {
        throw Failure(QStringLiteral("the secret key is malformed (%1)").arg(key.Error()));
    }
    return key->Id();
}

void WriteSignatureFor(const QString &filePath, const QByteArray &secretKey) {
    const QByteArray signature = SignFile(filePath, secretKey);
    if (signature.isEmpty()) {
        throw Failure(QStringLiteral("cannot sign %1 (unreadable file or malformed secret key)")
                          .arg(filePath));
    }
    WriteFileAtomically(filePath + QStringLiteral(".sig"), signature + '\n');
}

} // namespace vrx::publish
