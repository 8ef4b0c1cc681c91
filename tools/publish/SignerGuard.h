#pragma once

#include "publish/ManifestDocument.h"

#include <QByteArray>
#include <QString>

namespace vrx::publish {

// Launchers trust the one key they were shipped with, so a manifest signed with any other key
// reaches none of them. Throws Failure, before anything is written, when the manifest at
// `manifestPath` (read as `document`) was signed with another key than `secretKey`, unless
// `keyChanges` (the publisher said so); then it prints one line that the key changes.
//
// Which key signed it is what the manifest names (its keyid). A manifest signed before it named
// one is judged by its signature: one that is well-formed and does not verify under this key
// was made with another key, or the manifest changed after it was signed.
void RefuseAnotherSigner(const QString &manifestPath, const ManifestDocument &document,
                         const QByteArray &secretKey, const QString &secretKeyPath,
                         bool keyChanges);

// The flag that says the signing key changes on purpose.
inline const QString NewKeyFlag = QStringLiteral("new-key");

} // namespace vrx::publish
