#include "publish/KeyCommands.h"

#include "publish/AtomicWrite.h"
#include "publish/Cli.h"
#include "publish/Help.h"
#include "publish/ManifestDocument.h"
#include "publish/ManifestEdit.h"
#include "publish/ServerLayout.h"
#include "publish/SignerGuard.h"
#include "publish/Signing.h"
#include "trust/Signature.h"

#include <QFile>
#include <QFileInfo>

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

namespace {

qint64 ExpiryDays(const CommandArgs &args) {
    return args.Has(QStringLiteral("expires"))
               ? ParseNumberOption(args, QStringLiteral("expires"), 1, MaxExpiryDays)
               : DefaultExpiryDays;
}

// The manifest gets its new expiry date and the signing key's id, then its signature. Gives
// the date.
QString SignManifest(const QString &path, qint64 days, const QByteArray &secretKey,
                     const QString &secretKeyPath, bool keyChanges) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw Failure(QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        throw Failure(QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
    }
    file.close();
    const ManifestDocument document = ReadManifest(bytes);
    RefuseAnotherSigner(path, document, secretKey, secretKeyPath, keyChanges);
    const QString expires = ExpiryFromNow(days);
    WriteFileAtomically(path, ComposeStamp(document, {expires, KeyIdOfSecret(secretKey)}));
    WriteSignatureFor(path, secretKey);
    return expires;
}

} // namespace

int SignCommand(const QStringList &words) {
    const CommandArgs args = ParseArgs(words, {QStringLiteral("expires")}, {NewKeyFlag});
    if (args.Help) {
        return ShowHelp(QStringLiteral("sign"));
    }
    RequirePositional(args, 2);
    const qint64 days = ExpiryDays(args);
    const QString &keyPath = args.Positional.at(0);
    const QByteArray secretKey = ReadSecretKey(keyPath);
    const QString &path = args.Positional.at(1);
    // A manifest is never signed without a date until which it holds.
    if (QFileInfo(path).fileName() == QLatin1String("vrxupdate.xml")) {
        const QString expires = SignManifest(path, days, secretKey, keyPath, args.Has(NewKeyFlag));
        PrintLine(QStringLiteral("%1: expires %2, signed with key %3")
                      .arg(path, expires, KeyIdOfSecret(secretKey)));
        return ExitOk;
    }
    WriteSignatureFor(path, secretKey);
    return ExitOk;
}

int RenewCommand(const QStringList &words) {
    const CommandArgs args =
        ParseArgs(words, {QStringLiteral("key"), QStringLiteral("expires")}, {NewKeyFlag});
    if (args.Help) {
        return ShowHelp(QStringLiteral("renew"));
    }
    RequirePositional(args, 1);
    const QString keyPath = args.Option(QStringLiteral("key"));
    if (keyPath.isEmpty()) {
        throw UsageError(QStringLiteral("--key is required"));
    }
    const qint64 days = ExpiryDays(args);
    const QByteArray secretKey = ReadSecretKey(keyPath);
    const QString path = ManifestPathOf(args.Positional.at(0));
    const QString expires = SignManifest(path, days, secretKey, keyPath, args.Has(NewKeyFlag));
    PrintLine(QStringLiteral("%1: expires %2, signed with key %3")
                  .arg(path, expires, KeyIdOfSecret(secretKey)));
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
    if (const Status verified = VerifyFileSignature(filePath, signatureFile.read(4096), publicKey);
        !verified) {
        throw Failure(verified.Error());
    }
    PrintLine(QStringLiteral("signature ok"));
    return ExitOk;
}

} // namespace vrx::publish
