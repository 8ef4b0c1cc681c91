#pragma once

#include <QByteArray>
#include <QString>

namespace vrx::publish {

// The secret key written by keygen. Throws Failure when the file cannot be read or does not
// hold a key, before a release has copied anything.
QByteArray ReadSecretKey(const QString &path);

// The id of the public key that belongs to the secret key (see PublicKey::Id).
QString KeyIdOfSecret(const QByteArray &secretKey);

// Signs the file's bytes as they are on disk and writes FILE.sig atomically. Throws Failure.
void WriteSignatureFor(const QString &filePath, const QByteArray &secretKey);

} // namespace vrx::publish
