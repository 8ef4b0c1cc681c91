#include "trust/Signature.h"

#include <QFile>

#include <sodium.h>

#include <algorithm>

namespace vrx {

namespace {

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

const unsigned char *Bytes(const QByteArray &data) {
    return reinterpret_cast<const unsigned char *>(data.constData());
}

// Feeds a whole file to the hash in pieces; false when it cannot be read to its end.
template <typename Feed> bool ReadPieces(const QString &filePath, Feed feed) {
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    while (!file.atEnd()) {
        const QByteArray piece = file.read(256 * 1024);
        if (piece.isEmpty() && file.error() != QFileDevice::NoError) {
            return false;
        }
        feed(piece);
    }
    return file.error() == QFileDevice::NoError;
}

} // namespace

struct SignatureCheck::HashState {
    crypto_sign_state State;
};

Result<PublicKey> PublicKey::Decode(const QString &base64) {
    const QByteArray keyText = base64.trimmed().toLatin1();
    if (keyText.isEmpty()) {
        return Failure{QStringLiteral("no update key configured")};
    }
    const std::optional<QByteArray> bytes = DecodeExact(keyText, crypto_sign_PUBLICKEYBYTES);
    if (!bytes) {
        return Failure{QStringLiteral("malformed update key")};
    }
    return PublicKey(*bytes);
}

Result<PublicKey> PublicKey::OfSecretKey(const QByteArray &secretKeyBase64) {
    std::optional<QByteArray> secretKey = DecodeExact(secretKeyBase64, crypto_sign_SECRETKEYBYTES);
    if (!secretKey || !InitSodium()) {
        return Failure{QStringLiteral("malformed secret key")};
    }
    QByteArray publicKey(crypto_sign_PUBLICKEYBYTES, Qt::Uninitialized);
    crypto_sign_ed25519_sk_to_pk(reinterpret_cast<unsigned char *>(publicKey.data()),
                                 reinterpret_cast<const unsigned char *>(secretKey->constData()));
    sodium_memzero(secretKey->data(), secretKey->size());
    return PublicKey(publicKey);
}

QString PublicKey::Id() const {
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, reinterpret_cast<const unsigned char *>(KeyBytes.constData()),
                       static_cast<unsigned long long>(KeyBytes.size()));
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(digest), 8).toHex());
}

bool PublicKey::IsId(QStringView text) {
    return text.size() == 16 && std::all_of(text.begin(), text.end(), [](QChar c) {
               return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f');
           });
}

UpdateTrust UpdateTrust::FromKeyText(const QString &base64, bool allowUnsigned) {
    Result<PublicKey> key = PublicKey::Decode(base64);
    const bool required = !allowUnsigned || !base64.trimmed().isEmpty();
    return UpdateTrust(required, std::move(key));
}

SignatureCheck::SignatureCheck() : Hash(std::make_unique<HashState>()) {
    InitSodium();
    crypto_sign_init(&Hash->State);
}

SignatureCheck::~SignatureCheck() = default;

void SignatureCheck::Update(QByteArrayView piece) {
    crypto_sign_update(&Hash->State, reinterpret_cast<const unsigned char *>(piece.data()),
                       static_cast<unsigned long long>(piece.size()));
}

Status SignatureCheck::Verify(const QByteArray &signatureText, const PublicKey &key) {
    if (!InitSodium()) {
        return Failure{QStringLiteral("cryptography library unavailable")};
    }
    auto signature = DecodeExact(signatureText, crypto_sign_BYTES);
    if (!signature) {
        return Failure{QStringLiteral("malformed signature")};
    }
    if (crypto_sign_final_verify(&Hash->State, reinterpret_cast<unsigned char *>(signature->data()),
                                 Bytes(key.Bytes())) != 0) {
        return Failure{QStringLiteral("signature mismatch")};
    }
    return {};
}

bool IsSignatureText(const QByteArray &signatureText) {
    std::optional<QByteArray> signature = DecodeExact(signatureText, crypto_sign_BYTES);
    return signature.has_value();
}

Status VerifyFileSignature(const QString &filePath, const QByteArray &signatureText,
                           const PublicKey &key) {
    SignatureCheck check;
    if (!ReadPieces(filePath, [&check](const QByteArray &piece) { check.Update(piece); })) {
        return Failure{QStringLiteral("cannot read %1").arg(filePath)};
    }
    return check.Verify(signatureText, key);
}

Status VerifyFileSignature(const QString &filePath, const QByteArray &signatureText,
                           const QString &publicKeyBase64) {
    const Result<PublicKey> key = PublicKey::Decode(publicKeyBase64);
    if (!key) {
        return Failure{key.Error()};
    }
    return VerifyFileSignature(filePath, signatureText, *key);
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
    crypto_sign_state state;
    crypto_sign_init(&state);
    QByteArray result;
    if (ReadPieces(filePath, [&state](const QByteArray &piece) {
            crypto_sign_update(&state, Bytes(piece), static_cast<unsigned long long>(piece.size()));
        })) {
        unsigned char signature[crypto_sign_BYTES];
        crypto_sign_final_create(&state, signature, nullptr, Bytes(*secretKey));
        result = EncodeBase64(signature, sizeof signature);
    }
    sodium_memzero(secretKey->data(), secretKey->size());
    return result;
}

} // namespace vrx
