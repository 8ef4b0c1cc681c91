#include "support/Signing.h"

#include "support/TestFiles.h"
#include "trust/Sha256.h"
#include "trust/Signature.h"

#include <QCryptographicHash>
#include <QTemporaryDir>

namespace vrx::test {

QByteArray SignBytes(const QByteArray &content, const QByteArray &secretKeyBase64) {
    QTemporaryDir scratch;
    const QString path = scratch.filePath(QStringLiteral("signed.bin"));
    WriteFile(path, content);
    return SignFile(path, secretKeyBase64);
}

QString Sha256Hex(const QByteArray &content) {
    Sha256 hash;
    hash.Update(content);
    return QString::fromLatin1(hash.Final().toHex());
}

QByteArray FileFactsAttributes(const QByteArray &content) {
    return "size='" + QByteArray::number(content.size()) + "' sha256='" +
           Sha256Hex(content).toLatin1() + "'";
}

QString KeyIdOf(const QByteArray &publicKeyBase64) {
    const QByteArray digest = QCryptographicHash::hash(
        QByteArray::fromBase64(publicKeyBase64.trimmed()), QCryptographicHash::Sha256);
    return QString::fromLatin1(digest.left(8).toHex());
}

} // namespace vrx::test
