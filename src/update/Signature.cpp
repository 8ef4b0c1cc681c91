#include "update/Signature.h"

#include <QFile>

#include <sodium.h>

namespace vrx {

namespace {

// A launcher build is a few MiB; anything far above that is not one of ours and would
// only cost memory, since the signature covers the file's bytes as a whole.
constexpr qint64 MaxSignedFileSize = 256LL * 1024 * 1024;

// Idempotent; only a broken system (no randomness source) makes it fail.
bool InitSodium() {
    return sodium_init() >= 0;
}

// Strict base64 of exactly `size` bytes: standard alphabet with padding, nothing but
// surrounding white space around it.
std::optional<QByteArray> DecodeExact(const QByteArray &text, qsizetype size) {
    const QByteArray trimmed = text.trimmed();
    QByteArray decoded(size, Qt::Uninitialized);
    size_t decodedSize = 0;
    const char *end = nullptr;
    if (trimmed.isEmpty() ||
        sodium_base642bin(reinterpret_cast<unsigned char *>(decoded.data()), decoded.size(),
                          trimmed.constData(), trimmed.size(), nullptr, &decodedSize, &end,
                          sodium_base64_VARIANT_ORIGINAL) != 0 ||
        end != trimmed.constData() + trimmed.size() || decodedSize != static_cast<size_t>(size)) {
        sodium_memzero(decoded.data(), decoded.size());
        return std::nullopt;
    }
    return decoded;
}

QByteArray EncodeBase64(const unsigned char *data, size_t size) {
    QByteArray text(sodium_base64_ENCODED_LEN(size, sodium_base64_VARIANT_ORIGINAL),
                    Qt::Uninitialized);
    sodium_bin2base64(text.data(), text.size(), data, size, sodium_base64_VARIANT_ORIGINAL);
    text.chop(1); // the terminating NUL
    return text;
}

std::optional<QByteArray> ReadWhole(const QString &filePath) {
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly) || file.size() > MaxSignedFileSize) {
        return std::nullopt;
    }
    // Read one byte more than allowed, so a file that grows meanwhile is noticed too.
    QByteArray content = file.read(MaxSignedFileSize + 1);
    if (file.error() != QFileDevice::NoError || content.size() > MaxSignedFileSize) {
        return std::nullopt;
    }
    return content;
}

} // namespace

std::optional<QString> VerifyFileSignature(const QString &filePath, const QByteArray &signatureText,
                                           const QString &publicKeyBase64) {
    if (!InitSodium()) {
        return QStringLiteral("cryptography library unavailable");
    }
    const QByteArray keyText = publicKeyBase64.trimmed().toLatin1();
    if (keyText.isEmpty()) {
        return QStringLiteral("no update key configured");
    }
    const auto key = DecodeExact(keyText, crypto_sign_PUBLICKEYBYTES);
    if (!key) {
        return QStringLiteral("malformed update key");
    }
    const auto signature = DecodeExact(signatureText, crypto_sign_BYTES);
    if (!signature) {
        return QStringLiteral("malformed signature");
    }
    const auto content = ReadWhole(filePath);
    if (!content) {
        return QStringLiteral("cannot read %1").arg(filePath);
    }
    if (crypto_sign_verify_detached(
            reinterpret_cast<const unsigned char *>(signature->constData()),
            reinterpret_cast<const unsigned char *>(content->constData()), content->size(),
            reinterpret_cast<const unsigned char *>(key->constData())) != 0) {
        return QStringLiteral("signature mismatch");
    }
    return std::nullopt;
}

SigningKeyPair GenerateSigningKeyPair() {
    if (!InitSodium()) {
        return {};
    }
    unsigned char publicKey[crypto_sign_PUBLICKEYBYTES];
    unsigned char secretKey[crypto_sign_SECRETKEYBYTES];
    crypto_sign_keypair(publicKey, secretKey);
    SigningKeyPair pair{EncodeBase64(publicKey, sizeof publicKey),
                        EncodeBase64(secretKey, sizeof secretKey)};
    sodium_memzero(secretKey, sizeof secretKey);
    return pair;
}

QByteArray SignFile(const QString &filePath, const QByteArray &secretKeyBase64) {
    if (!InitSodium()) {
        return {};
    }
    auto secretKey = DecodeExact(secretKeyBase64, crypto_sign_SECRETKEYBYTES);
    if (!secretKey) {
        return {};
    }
    QByteArray result;
    if (const auto content = ReadWhole(filePath)) {
        unsigned char signature[crypto_sign_BYTES];
        crypto_sign_detached(
            signature, nullptr, reinterpret_cast<const unsigned char *>(content->constData()),
            content->size(), reinterpret_cast<const unsigned char *>(secretKey->constData()));
        result = EncodeBase64(signature, sizeof signature);
    }
    sodium_memzero(secretKey->data(), secretKey->size());
    return result;
}

} // namespace vrx
