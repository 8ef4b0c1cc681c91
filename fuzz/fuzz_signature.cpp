// Keys, signatures, digests and dates as a hostile server or a mistyped setting would give them:
// decoded without harm, and nothing forged ever verifies; the key a manifest names is read
// without harm too. Input: key, signature, date and data, separated by newlines.
#include "FuzzInput.h"

#include "manifest/ManifestExpiry.h"
#include "manifest/ManifestSigner.h"
#include "trust/Sha256.h"
#include "trust/Signature.h"

#include <QDateTime>

using namespace vrx;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QList<QByteArray> parts = fuzz::Parts(data, size, '\n', 4);
    const Result<PublicKey> key = PublicKey::Decode(QString::fromLatin1(parts[0]));
    if (key) {
        SignatureCheck check;
        check.Update(parts[3]);
        if (check.Verify(parts[1], *key)) {
            fuzz::Finding("a signature nobody made verified");
        }
        // The key a refused manifest names is read before anything vouches for it.
        if (const std::optional<QString> other = OtherSigner(parts[3], parts[1], *key)) {
            if (!PublicKey::IsId(*other) || *other == key->Id()) {
                fuzz::Finding("a manifest named as another key what is no key id, or this one");
            }
        }
    }
    (void)PublicKey::OfSecretKey(parts[0]);

    const QByteArray digest = Sha256::FromHex(QString::fromLatin1(parts[1]));
    if (!digest.isEmpty() && digest.size() != 32) {
        fuzz::Finding("a digest of the wrong size was accepted");
    }
    IsExpired(QString::fromUtf8(parts[2]), QDateTime::currentDateTimeUtc());
    return 0;
}
