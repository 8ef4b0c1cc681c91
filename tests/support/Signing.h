#pragma once

#include <QByteArray>
#include <QString>

namespace vrx::test {

// What a publisher puts beside the bytes it publishes.
QByteArray SignBytes(const QByteArray &content, const QByteArray &secretKeyBase64);
QString Sha256Hex(const QByteArray &content);
// size='…' sha256='…' for a file element that serves content.
QByteArray FileFactsAttributes(const QByteArray &content);
// The id a signed manifest names its key by, worked out as the README defines it (the first 8
// bytes of the SHA-256 of the public key, in hex), not by the code under test.
QString KeyIdOf(const QByteArray &publicKeyBase64);

} // namespace vrx::test
