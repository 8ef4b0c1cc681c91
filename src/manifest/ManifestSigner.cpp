#include "manifest/ManifestSigner.h"

#include "core/LauncherError.h"
#include "manifest/ChunkedXml.h"
#include "manifest/ManifestReader.h"
#include "trust/Signature.h"

namespace vrx {

std::optional<QString> NamedSigner(const QByteArray &manifest) {
    // The body may come from anyone: read no further than the root's start tag, under the
    // limits every manifest is read with.
    if (!CheckPartLengths(manifest)) {
        return std::nullopt;
    }
    try {
        const QString named = ManifestReader(manifest).RootAttribute(QString(KeyIdAttribute));
        if (PublicKey::IsId(named)) {
            return named;
        }
    } catch (const LauncherError &) {
    }
    return std::nullopt;
}

std::optional<QString> OtherSigner(const QByteArray &manifest, const QByteArray &signatureText,
                                   const PublicKey &key) {
    if (!IsSignatureText(signatureText)) {
        return std::nullopt;
    }
    const std::optional<QString> named = NamedSigner(manifest);
    if (!named || *named == key.Id()) {
        return std::nullopt;
    }
    return named;
}

} // namespace vrx
