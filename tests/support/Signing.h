#pragma once

#include <QByteArray>
#include <QString>

namespace vrx::test {

// What a publisher puts beside the bytes it publishes.
QByteArray SignBytes(const QByteArray &content, const QByteArray &secretKeyBase64);
QString Sha256Hex(const QByteArray &content);
// size='…' sha256='…' for a file element that serves content.
QByteArray FileFactsAttributes(const QByteArray &content);

} // namespace vrx::test
