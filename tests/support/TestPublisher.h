#pragma once

#include "support/TestHttpServer.h"
#include "trust/Signature.h"

#include <QByteArray>
#include <QString>

namespace vrx::test {

// A publisher of the test's own: a fresh key pair, the manifests it serves signed with it, and
// the setting that makes a launcher believe it.
class TestPublisher {
public:
    TestPublisher() : Keys(GenerateSigningKeyPair()) {}

    // The manifest at its place on the server, its signature beside it.
    void ServeManifest(TestHttpServer &server, const QByteArray &manifest) const;
    // "UpdateKey=<public key>" and a line break, for vrxsetup.ini.
    QString KeySetting() const;

    SigningKeyPair Keys;
};

} // namespace vrx::test
