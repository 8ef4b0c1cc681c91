#include "publish/SignerGuard.h"

#include "publish/Cli.h"
#include "publish/Signing.h"
#include "trust/PublicKey.h"
#include "trust/Signature.h"

#include <QFile>
#include <QFileInfo>

namespace vrx::publish {

namespace {

// What the tree's own signature says of the key, for a manifest that names none: the reason it
// fails under this key, or nothing (no manifest or no signature, none in the form of one, or
// it verifies).
std::optional<QString> SignatureDisowns(const QString &manifestPath, const PublicKey &key) {
    QFile file(manifestPath + QStringLiteral(".sig"));
    if (!QFileInfo::exists(manifestPath) || !file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    // A signature is 88 characters; the cap only keeps a wrong file from being slurped.
    const QByteArray signature = file.read(4096);
    if (!IsSignatureText(signature)) {
        return std::nullopt;
    }
    if (const Status verified = VerifyFileSignature(manifestPath, signature, key); !verified) {
        return verified.Error();
    }
    return std::nullopt;
}

} // namespace

void RefuseAnotherSigner(const QString &manifestPath, const ManifestDocument &document,
                         const QByteArray &secretKey, const QString &secretKeyPath,
                         bool keyChanges) {
    const Result<PublicKey> key = PublicKey::OfSecretKey(secretKey);
    if (!key) {
        throw Failure(QStringLiteral("%1: %2").arg(secretKeyPath, key.Error()));
    }
    const QString ours = key->Id();
    const QString name = QFileInfo(manifestPath).fileName();
    QString refusal;
    QString previous;
    if (PublicKey::IsId(document.KeyId)) {
        if (document.KeyId == ours) {
            return;
        }
        previous = document.KeyId;
        refusal = QStringLiteral("%1 was signed with key %2, and %3 holds key %4: launchers that "
                                 "trust key %2 would refuse every update it signs")
                      .arg(name, previous, secretKeyPath, ours);
    } else if (const std::optional<QString> disowned = SignatureDisowns(manifestPath, *key)) {
        previous = QStringLiteral("(not named)");
        refusal = QStringLiteral("%1.sig does not verify under key %2 of %3 (%4): the tree was "
                                 "signed with another key, or %1 changed after it was signed")
                      .arg(name, ours, secretKeyPath, *disowned);
    } else {
        return;
    }
    if (!keyChanges) {
        throw Failure(refusal + QStringLiteral(". Sign with the tree's own key, or pass --%1 if "
                                               "the launchers you ship now trust key %2; "
                                               "nothing was written")
                                    .arg(NewKeyFlag, ours));
    }
    PrintLine(QStringLiteral("%1: the signing key changes from %2 to %3 (--%4): launchers that "
                             "trust only the old key refuse this manifest")
                  .arg(name, previous, ours, NewKeyFlag));
}

} // namespace vrx::publish
