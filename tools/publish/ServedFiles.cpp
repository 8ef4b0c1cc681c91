#include "publish/ServedFiles.h"

#include "manifest/ManifestSize.h"
#include "manifest/SafePath.h"
#include "publish/Cli.h"
#include "publish/PathRules.h"
#include "trust/Sha256.h"
#include "trust/Signature.h"

#include <QFile>
#include <QFileInfo>

namespace vrx::publish {

QStringList ServedFiles::Problems(const ManifestAction &action, const QString &name,
                                  bool isLauncher) {
    if (!IsSafeUrlPath(action.Url)) {
        return {QStringLiteral("unsafe url '%1'").arg(action.Url)};
    }
    if (name.isEmpty()) {
        return {QStringLiteral("names no file")};
    }
    const QString urlPath = action.Url + name;
    if (const auto problem = FetchProblem(urlPath)) {
        return {urlPath + u' ' + *problem};
    }
    QStringList problems;
    const QString served = UpdateFolder + urlPath;
    const QString reported = urlPath + u'|' + action.SizeText + u'|' + action.Sha256Text.toLower();
    if (!QFileInfo(served).isFile()) {
        ReportedFiles.insert(reported);
        return problems << QStringLiteral("files/update/%1 is missing on the server").arg(urlPath);
    }
    ++Files;
    try {
        problems += DigestProblems(action, served);
    } catch (const Failure &failure) {
        problems << failure.Message;
    }
    if (!problems.isEmpty()) {
        ReportedFiles.insert(reported);
    }
    if (isLauncher) {
        problems += SignatureProblems(served);
    }
    return problems;
}

std::optional<QStringList> ServedFiles::ServedProblems(const QString &urlPath,
                                                       const QString &sizeText,
                                                       const QString &sha256Text) {
    const QString served = UpdateFolder + urlPath;
    if (!QFileInfo(served).isFile()) {
        return std::nullopt;
    }
    try {
        return FactProblems(sizeText, sha256Text, served);
    } catch (const Failure &failure) {
        return QStringList{failure.Message};
    }
}

QStringList ServedFiles::DigestProblems(const ManifestAction &action, const QString &served) {
    return FactProblems(action.SizeText, action.Sha256Text, served);
}

QStringList ServedFiles::FactProblems(const QString &sizeText, const QString &sha256Text,
                                      const QString &served) {
    // Each fact read by the launcher's own rule, alone, so the problem names the one at fault.
    QStringList problems;
    if (!sizeText.isEmpty()) {
        if (const std::optional<qint64> declared = ManifestSize(sizeText); !declared) {
            problems << QStringLiteral("size '%1' is not a decimal number").arg(sizeText);
        } else if (Digest(served).Size != *declared) {
            problems << QStringLiteral("is %1 bytes on the server, %2 declared")
                            .arg(Digest(served).Size)
                            .arg(sizeText);
        }
    }
    if (!sha256Text.isEmpty()) {
        if (const QByteArray declared = Sha256::FromHex(sha256Text); declared.isEmpty()) {
            problems << QStringLiteral("sha256 '%1' is not 64 hex digits").arg(sha256Text);
        } else if (QByteArray::fromHex(Digest(served).Sha256Hex) != declared) {
            problems << QStringLiteral("the server's copy does not match its sha256");
        }
    }
    return problems;
}

QStringList ServedFiles::SignatureProblems(const QString &served) {
    const QString signaturePath = served + QStringLiteral(".sig");
    QFile signature(signaturePath);
    if (!signature.open(QIODevice::ReadOnly)) {
        return {QStringLiteral("has no signature beside it (%1)")
                    .arg(QFileInfo(signaturePath).fileName())};
    }
    if (PublicKey.isEmpty()) {
        return {};
    }
    // A signature is 88 characters; the cap only keeps a wrong file from being slurped.
    if (const Status verified = VerifyFileSignature(served, signature.read(4096), PublicKey);
        !verified) {
        return {
            QStringLiteral("%1: %2").arg(QFileInfo(signaturePath).fileName(), verified.Error())};
    }
    return {};
}

const FileDigest &ServedFiles::Digest(const QString &served) {
    auto found = Digests.find(served);
    if (found == Digests.end()) {
        found = Digests.insert(served, DigestOfFile(served));
    }
    return *found;
}

} // namespace vrx::publish
