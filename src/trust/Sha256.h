#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <memory>

namespace vrx {

// SHA-256 through OpenSSL, which uses the processor's SHA instructions where it has them: a
// digest must keep up with a fast download of a large file.
class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256 &) = delete;
    Sha256 &operator=(const Sha256 &) = delete;

    void Update(QByteArrayView piece);
    // The 32-byte digest of everything fed so far; ends the hash.
    QByteArray Final();

    enum class Letters { EitherCase, LowerCase };
    // A digest as a manifest writes it: 64 hex digits, of either case for a file's "sha256",
    // lower case where a format says so. Empty when malformed. The launcher and the publisher
    // read digests by this rule alone.
    static QByteArray FromHex(const QString &text, Letters letters = Letters::EitherCase);

private:
    struct Context;
    std::unique_ptr<Context> State;
};

} // namespace vrx
