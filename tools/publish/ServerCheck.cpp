#include "publish/ServerCheck.h"

#include "core/Convert.h"
#include "core/LauncherError.h"
#include "manifest/ManifestExpiry.h"
#include "manifest/ManifestReader.h"
#include "manifest/ManifestSigner.h"
#include "manifest/SafePath.h"
#include "publish/Cli.h"
#include "publish/PathRules.h"
#include "publish/SectionText.h"
#include "publish/ServerLayout.h"
#include "trust/Signature.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace vrx::publish {

namespace {

const QString ManifestName = QStringLiteral("vrxupdate.xml");
const QString SignatureName = QStringLiteral("vrxupdate.xml.sig");
// Launchers refuse a larger manifest unread; the check reads no more of one than they would.
constexpr qint64 ManifestLimit = ManifestSizeLimit;
constexpr int WarnDays = 7;

} // namespace

ServerCheck::ServerCheck(const QString &serverTree, QString publicKey)
    : UpdateFolder(UpdateFolderOf(serverTree)), ManifestPath(ManifestPathOf(serverTree)),
      PublicKey(std::move(publicKey)) {}

void ServerCheck::Problem(const QString &where, const QString &what) {
    ++ProblemCount;
    PrintLine(QStringLiteral("problem: %1: %2").arg(where, what));
}

void ServerCheck::Run() {
    QFile file(ManifestPath);
    if (!file.open(QIODevice::ReadOnly)) {
        return Problem(ManifestName, QStringLiteral("cannot be read: ") + file.errorString());
    }
    const QByteArray manifest = file.read(ManifestLimit + 1);
    if (manifest.size() > ManifestLimit) {
        return Problem(ManifestName, QStringLiteral("is larger than %1 bytes, which launchers "
                                                    "refuse unread")
                                         .arg(ManifestLimit));
    }
    Served.emplace(UpdateFolder, PublicKey);
    NamedKey = NamedSigner(manifest);
    CheckManifestSignature(manifest);
    try {
        CheckManifest(manifest);
        CheckSections(manifest);
    } catch (const LauncherError &error) {
        return Problem(ManifestName, error.Message);
    }
    CheckPatches(manifest);
    CheckInventories(manifest);
}

void ServerCheck::CheckManifestSignature(const QByteArray &manifest) {
    QFile signatureFile(ManifestPath + QStringLiteral(".sig"));
    if (!signatureFile.open(QIODevice::ReadOnly)) {
        // Launchers hold the manifest to its signature unless built for servers that do not sign.
        return Problem(SignatureName, QStringLiteral("is missing"));
    }
    if (PublicKey.isEmpty()) {
        return;
    }
    const Result<vrx::PublicKey> key = vrx::PublicKey::Decode(PublicKey);
    if (!key) {
        return Problem(SignatureName, key.Error());
    }
    // A signature is 88 characters; the cap only keeps a wrong file from being slurped.
    const QByteArray signature = signatureFile.read(4096);
    SignatureCheck check;
    check.Update(manifest);
    const Status verified = check.Verify(signature, *key);
    if (verified) {
        if (NamedKey && *NamedKey != key->Id()) {
            Problem(ManifestName,
                    QStringLiteral("names key %1 as its signer, but key %2 signed it; "
                                   "sign it again to name the right key")
                        .arg(*NamedKey, key->Id()));
        }
        return;
    }
    // Another key and a changed manifest call for different mends: tell them apart where the
    // manifest names its signer.
    if (const std::optional<QString> other = OtherSigner(manifest, signature, *key)) {
        Problem(SignatureName, QStringLiteral("signed by another key: the manifest names key %1, "
                                              "not key %2 given with --key")
                                   .arg(*other, key->Id()));
    } else if (NamedKey && IsSignatureText(signature)) {
        Problem(SignatureName, QStringLiteral("%1: %2 changed after key %3 signed it")
                                   .arg(verified.Error(), ManifestName, key->Id()));
    } else if (IsSignatureText(signature)) {
        Problem(SignatureName, QStringLiteral("%1: signed with another key, or %2 changed after "
                                              "it was signed (the manifest names no key)")
                                   .arg(verified.Error(), ManifestName));
    } else {
        Problem(SignatureName, verified.Error());
    }
}

void ServerCheck::CheckExpiry(const QString &expires) {
    const QDateTime now = QDateTime::currentDateTimeUtc();
    if (expires.trimmed().isEmpty()) {
        Problem(ManifestName, QStringLiteral("has no expires attribute, and launchers with a "
                                             "key refuse it; give it one with "
                                             "vrx-publish renew"));
    } else if (IsExpired(expires, now)) {
        Problem(ManifestName,
                QStringLiteral("expires '%1', which has passed or cannot be read").arg(expires));
    } else if (IsExpired(expires, now.addDays(WarnDays))) {
        PrintLine(QStringLiteral("warning: %1: expires '%2', in fewer than %3 days; renew it "
                                 "with vrx-publish renew")
                      .arg(ManifestName, expires)
                      .arg(WarnDays));
    }
}

void ServerCheck::CheckSections(const QByteArray &manifest) {
    ManifestReader reader(manifest);
    CheckExpiry(reader.RootAttribute(QStringLiteral("expires")));
    std::optional<qint32> lastVer;
    bool lastVerSeen = false;
    std::optional<qint32> highestFiles;
    while (reader.NextSection()) {
        const QString name = reader.SectionName();
        if (name == QLatin1String("lastver") && !lastVerSeen) {
            lastVerSeen = true;
            LastVer = reader.SectionText();
            lastVer = TryStrToInt(LastVer);
            if (!lastVer) {
                Problem(QStringLiteral("lastver"),
                        QStringLiteral("'%1' is not a number launchers can read").arg(LastVer));
            }
            continue;
        }
        if (name != QLatin1String("files") && name != QLatin1String("zelmod")) {
            continue;
        }
        ++Sections;
        const QString ver = reader.SectionAttribute(QStringLiteral("ver"));
        const QString section = name + u' ' + ver;
        const auto number = TryStrToInt(ver);
        if (!number) {
            Problem(section,
                    QStringLiteral("ver '%1' is not a number launchers can read").arg(ver));
        } else if (name == QLatin1String("files")) {
            highestFiles = qMax(highestFiles.value_or(*number), *number);
        }
        // Launchers hold every file to its size and digest, so a section that leaves them out
        // was written by hand and does not install until it is sealed.
        int withoutFacts = 0;
        while (const std::optional<ManifestAction> action = reader.NextAction()) {
            CheckAction(section, *action);
            if (action->Type == ManifestAction::Kind::File &&
                (action->SizeText.isEmpty() || action->Sha256Text.isEmpty())) {
                ++withoutFacts;
            }
        }
        if (withoutFacts > 0) {
            Problem(section, QStringLiteral("written by hand: %1 file(s) without size and sha256, "
                                            "which launchers with a key refuse; "
                                            "vrx-publish seal adds them")
                                 .arg(withoutFacts));
        }
    }
    if (!lastVerSeen) {
        Problem(ManifestName, QStringLiteral("has no lastver"));
    } else if (lastVer && highestFiles && *highestFiles > *lastVer) {
        Problem(QStringLiteral("lastver"),
                QStringLiteral("%1 is below files %2, which launchers at %1 never apply")
                    .arg(*lastVer)
                    .arg(*highestFiles));
    }
}

void ServerCheck::CheckAction(const QString &section, const ManifestAction &action) {
    const QString where =
        QStringLiteral("%1: %2 %3%4")
            .arg(section, ActionElementName(action.Type), action.Dir, action.Text);
    const auto dir = ManifestRelativePath(action.Dir);
    const auto name = ManifestRelativePath(action.Text);
    const auto newName = ManifestRelativePath(action.NewName);
    if (!dir || !name || !newName) {
        const QString unsafe = !dir    ? QStringLiteral("dir '%1'").arg(action.Dir)
                               : !name ? QStringLiteral("name '%1'").arg(action.Text)
                                       : QStringLiteral("newname '%1'").arg(action.NewName);
        return Problem(where, QStringLiteral("unsafe ") + unsafe);
    }
    const QString target = QDir::cleanPath(*dir + *name);
    const bool game = section.startsWith(QLatin1String("files "));
    if (game) {
        if (const auto problem = OwnFileProblem(action.Type, target)) {
            Problem(where, target + u' ' + *problem);
        }
        const bool moves = action.Type == ManifestAction::Kind::Rename ||
                           action.Type == ManifestAction::Kind::Rendir;
        const QString destination = QDir::cleanPath(*dir + *newName);
        if (moves) {
            if (const auto problem = OwnFileProblem(action.Type, destination)) {
                Problem(where, destination + u' ' + *problem);
            }
        }
    }
    if (action.Type == ManifestAction::Kind::File) {
        for (const QString &problem :
             Served->Problems(action, *name, game && IsLauncherPath(target))) {
            Problem(where, problem);
        }
    }
}

QString ServerCheck::SignerSummary() const {
    if (!PublicKey.isEmpty()) {
        const Result<vrx::PublicKey> key = vrx::PublicKey::Decode(PublicKey);
        return QStringLiteral("signatures verified under key %1").arg(key ? key->Id() : QString());
    }
    if (NamedKey) {
        return QStringLiteral("signed with key %1 as the manifest says (not verified: no --key)")
            .arg(*NamedKey);
    }
    return QStringLiteral("the manifest names no signing key (signatures not verified: no --key)");
}

QString ServerCheck::Summary() const {
    return QStringLiteral("ok: %1: lastver %2, %3 sections, %4 served files match, %5 patches "
                          "match, %6 inventories list %7 files that match, %8")
        .arg(ManifestPath, LastVer)
        .arg(Sections)
        .arg(Served ? Served->Checked() : 0)
        .arg(PatchCount)
        .arg(InventoryCount)
        .arg(InventoryFiles)
        .arg(SignerSummary());
}

} // namespace vrx::publish
