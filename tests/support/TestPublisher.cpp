#include "support/TestPublisher.h"

#include "support/Signing.h"

namespace vrx::test {

void TestPublisher::ServeManifest(TestHttpServer &server, const QByteArray &manifest) const {
    server.Serve(QStringLiteral("/files/update/vrxupdate.xml"), manifest);
    server.Serve(QStringLiteral("/files/update/vrxupdate.xml.sig"),
                 SignBytes(manifest, Keys.SecretKeyBase64));
}

QString TestPublisher::KeySetting() const {
    return QStringLiteral("UpdateKey=") + QString::fromLatin1(Keys.PublicKeyBase64) +
           QStringLiteral("\r\n");
}

} // namespace vrx::test
