// Publisher tool: makes the key pair that signs launcher builds, signs a build and checks a
// signature the way the launcher will before it replaces itself.

#include "update/Signature.h"

#include <QFile>
#include <QString>

#include <cstdio>

namespace {

// Scripts can tell a wrong command line (2) from an operation that failed (1). A signature that
// does not match also returns 1, the same as an unreadable file.
constexpr int ExitOk = 0;
constexpr int ExitFailed = 1;
constexpr int ExitUsage = 2;

// The text goes in as an argument, not as the format, so a percent sign in a path is printed as it
// stands.
void PrintError(const QString &text) {
    std::fprintf(stderr, "vrx-sign: %s\n", qPrintable(text));
}

int Usage() {
    std::fputs("usage: vrx-sign keygen <secret-key-file>\n"
               "       vrx-sign sign <secret-key-file> <file>      (writes <file>.sig)\n"
               "       vrx-sign verify <public-key-base64> <file>  (reads <file>.sig)\n",
               stderr);
    return ExitUsage;
}

// The secret key goes only to the file and the public key only to stdout, so the output can be
// captured without exposing the secret.
int KeyGen(const QString &secretKeyPath) {
    const vrx::SigningKeyPair pair = vrx::GenerateSigningKeyPair();
    if (pair.SecretKeyBase64.isEmpty()) {
        PrintError(QStringLiteral("cannot generate a key pair"));
        return ExitFailed;
    }
    // NewOnly: an existing secret key is never overwritten, since losing it would orphan
    // every launcher already shipped with its public key. Owner-only from the first byte on.
    QFile file(secretKeyPath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly,
                   QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        // The two-argument arg() fills both places in one pass, so a path that itself contains %2
        // is left intact.
        PrintError(QStringLiteral("cannot create %1: %2").arg(secretKeyPath, file.errorString()));
        return ExitFailed;
    }
    const QByteArray line = pair.SecretKeyBase64 + '\n';
    // QFile buffers writes, so a full disk may show up only at flush(); checking write() alone
    // could report success for a truncated key.
    if (file.write(line) != line.size() || !file.flush()) {
        PrintError(QStringLiteral("cannot write %1: %2").arg(secretKeyPath, file.errorString()));
        file.close();
        // NewOnly guarantees that this run created the file, so removing it cannot delete an older
        // key. It also lets a retry use the same path.
        file.remove();
        return ExitFailed;
    }
    file.close();
    // Printed last, so a public key on stdout means its secret half was written.
    std::printf("%s\n", pair.PublicKeyBase64.constData());
    return ExitOk;
}

int Sign(const QString &secretKeyPath, const QString &filePath) {
    QFile keyFile(secretKeyPath);
    if (!keyFile.open(QIODevice::ReadOnly)) {
        PrintError(QStringLiteral("cannot read %1: %2").arg(secretKeyPath, keyFile.errorString()));
        return ExitFailed;
    }
    // The newline KeyGen puts after the key is passed on too, so SignFile has to accept it.
    const QByteArray signature = vrx::SignFile(filePath, keyFile.read(4096));
    if (signature.isEmpty()) {
        PrintError(QStringLiteral("cannot sign %1 (unreadable file or malformed secret key)")
                       .arg(filePath));
        return ExitFailed;
    }
    // The suffix is appended, not swapped: app.exe gives app.exe.sig. Verify builds the same name,
    // so change both together.
    const QString signaturePath = filePath + QStringLiteral(".sig");
    QFile out(signaturePath);
    const QByteArray line = signature + '\n';
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(line) != line.size() ||
        !out.flush()) {
        PrintError(QStringLiteral("cannot write %1: %2").arg(signaturePath, out.errorString()));
        return ExitFailed;
    }
    return ExitOk;
}

// publicKey is the base64 text that KeyGen printed, not a path to a file.
int Verify(const QString &publicKey, const QString &filePath) {
    const QString signaturePath = filePath + QStringLiteral(".sig");
    QFile signatureFile(signaturePath);
    if (!signatureFile.open(QIODevice::ReadOnly)) {
        PrintError(
            QStringLiteral("cannot read %1: %2").arg(signaturePath, signatureFile.errorString()));
        return ExitFailed;
    }
    // A signature is 88 characters; the cap only keeps a wrong file from being slurped.
    const auto problem = vrx::VerifyFileSignature(filePath, signatureFile.read(4096), publicKey);
    // A set value holds the reason for the rejection; an empty one means the signature matched.
    if (problem) {
        PrintError(*problem);
        return ExitFailed;
    }
    std::puts("signature ok");
    return ExitOk;
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 2) {
        return Usage();
    }
    const QString command = QString::fromLocal8Bit(argv[1]);
    // The index is not checked here, so each caller must test argc first.
    const auto arg = [argv](int index) { return QString::fromLocal8Bit(argv[index]); };
    if (command == QLatin1String("keygen") && argc == 3) {
        return KeyGen(arg(2));
    }
    // argc counts the program name and the command, so 4 means exactly two operands; one more or
    // fewer ends in Usage().
    if (command == QLatin1String("sign") && argc == 4) {
        return Sign(arg(2), arg(3));
    }
    if (command == QLatin1String("verify") && argc == 4) {
        return Verify(arg(2), arg(3));
    }
    return Usage();
}
