#include "publish/KeyCommands.h"

#include "publish/Cli.h"
#include "publish/Help.h"
#include "publish/Signing.h"
#include "update/Signature.h"

#include <QFile>

namespace vrx::publish {

int KeyGenCommand(const QStringList &words) {
    const CommandArgs args = ParseArgs(words, {});
    if (args.Help) {
        return ShowHelp(QStringLiteral("keygen"));
    }
    RequirePositional(args, 1);
    const QString secretKeyPath = args.Positional.at(0);
    const SigningKeyPair pair = GenerateSigningKeyPair();
    if (pair.SecretKeyBase64.isEmpty()) {
        throw Failure(QStringLiteral("cannot generate a key pair"));
    }
    // NewOnly: an existing secret key is never overwritten, since losing it would orphan
    // every launcher already shipped with its public key. Owner-only from the first byte on.
    QFile file(secretKeyPath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly,
                   QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        throw Failure(
            QStringLiteral("cannot create %1: %2").arg(secretKeyPath, file.errorString()));
    }
    const QByteArray line = pair.SecretKeyBase64 + '\n';
    if (file.write(line) != line.size() || !file.flush()) {
        const QString reason = file.errorString();
        file.close();
        file.remove();
        throw Failure(QStringLiteral("cannot write %1: %2").arg(secretKeyPath, reason));
    }
    file.close();
    PrintLine(QString::fromLatin1(pair.PublicKeyBase64));
    return ExitOk;
}

int SignCommand(const QStringList &words) {
    const CommandArgs args = ParseArgs(words, {});
    if (args.Help) {
        return ShowHelp(QStringLiteral("sign"));
    }
    RequirePositional(args, 2);
    WriteSignatureFor(args.Positional.at(1), ReadSecretKey(args.Positional.at(0)));
    return ExitOk;
}

int VerifyCommand(const QStringList &words) {
    const CommandArgs args = ParseArgs(words, {});
    if (args.Help) {
        return ShowHelp(QStringLiteral("verify"));
    }
    RequirePositional(args, 2);
    const QString &publicKey = args.Positional.at(0);
    const QString &filePath = args.Positional.at(1);
    const QString signaturePath = filePath + QStringLiteral(".sig");
    QFile signatureFile(signaturePath);
    if (!signatureFile.open(QIODevice::ReadOnly)) {
        throw Failure(
            QStringLiteral("cannot read %1: %2").arg(signaturePath, signatureFile.errorString()));
    }
    // A signature is 88 characters; the cap only keeps a wrong file from being slurped.
    if (const auto problem = FileSignatureProblem(filePath, signatureFile.read(4096), publicKey)) {
        throw Failure(*problem);
    }
    PrintLine(QStringLiteral("signature ok"));
    return ExitOk;
}

} // namespace vrx::publish
