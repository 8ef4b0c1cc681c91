#pragma once

#include "trust/PublicKey.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace vrx {

// The key a manifest names as the one that signed it (its root's keyid), when the name has the
// form of a key id; nothing for a manifest that names none and for a body that is no manifest.
// Until the signature has verified it is only a claim, good for telling which key to look for.
std::optional<QString> NamedSigner(const QByteArray &manifest);

// For a manifest signature that did not verify under `key`: the key the manifest names instead,
// when the signature is well-formed and the manifest names a key other than `key`. Nothing
// when the manifest names `key` or no key: then its bytes changed after signing, or it cannot
// tell.
std::optional<QString> OtherSigner(const QByteArray &manifest, const QByteArray &signatureText,
                                   const PublicKey &key);

} // namespace vrx
