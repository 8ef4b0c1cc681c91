#include "trust/Sha256.h"

#include <QString>

#include <openssl/evp.h>

namespace vrx {

struct Sha256::Context {
    EVP_MD_CTX *Digest = EVP_MD_CTX_new();
    ~Context() { EVP_MD_CTX_free(Digest); }
};

Sha256::Sha256() : State(std::make_unique<Context>()) {
    EVP_DigestInit_ex(State->Digest, EVP_sha256(), nullptr);
}

Sha256::~Sha256() = default;

void Sha256::Update(QByteArrayView piece) {
    EVP_DigestUpdate(State->Digest, piece.data(), size_t(piece.size()));
}

QByteArray Sha256::Final() {
    QByteArray digest(EVP_MAX_MD_SIZE, Qt::Uninitialized);
    unsigned int size = 0;
    EVP_DigestFinal_ex(State->Digest, reinterpret_cast<unsigned char *>(digest.data()), &size);
    digest.truncate(int(size));
    return digest;
}

QByteArray Sha256::FromHex(const QString &text, Letters letters) {
    if (text.size() != 64) {
        return {};
    }
    const bool upper = letters == Letters::EitherCase;
    for (const QChar c : text) {
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') ||
              (upper && c >= u'A' && c <= u'F'))) {
            return {};
        }
    }
    return QByteArray::fromHex(text.toLatin1());
}

} // namespace vrx
