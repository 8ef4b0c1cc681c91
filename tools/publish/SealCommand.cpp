// A manifest written by hand names its files without their size and digest, and launchers that
// hold a publisher's key refuse such files. Sealing declares both from the very bytes the
// server holds, then signs the manifest and every Launcher.exe it installs, so the manifest
// can be signed without being written again.
#include "publish/SealCommand.h"

#include "manifest/ManifestExpiry.h"
#include "manifest/SafePath.h"
#include "publish/AtomicWrite.h"
#include "publish/Cli.h"
#include "publish/FileDigest.h"
#include "publish/Help.h"
#include "publish/ManifestEdit.h"
#include "publish/PathRules.h"
#include "publish/SectionWalk.h"
#include "publish/ServerLayout.h"
#include "publish/SignerGuard.h"
#include "publish/Signing.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QXmlStreamReader>

namespace vrx::publish {

namespace {

// One "file" element of a section, where its start tag can take more attributes.
struct FileElement {
    QString Where; // how a message names it
    qsizetype InsertAt = 0;
    QString Dir;
    QString Url;
    QString Text;
    QString Size;
    QString Sha256;
    bool InGameSection = false;
};

// The "file" elements in document order. The reader's offset lies just past a start tag; the
// attributes go in before its ">" or "/>".
QList<FileElement> FileElements(const ManifestDocument &document) {
    QList<FileElement> files;
    // The decoded text, whose offsets are the text's own: Qt's reader has no windows-1251 of
    // its own in a Windows build.
    QXmlStreamReader reader(document.Text);
    SectionWalk walk(reader);
    while (walk.Next()) {
        if (reader.name() != QLatin1String("file")) {
            continue;
        }
        const QString section = walk.SectionName + u' ' + walk.SectionVer;
        const qsizetype end = reader.characterOffset() - 1;
        const QXmlStreamAttributes attributes = reader.attributes();
        FileElement file;
        file.InsertAt = end > 0 && document.Text.at(end - 1) == u'/' ? end - 1 : end;
        file.Dir = attributes.value(QLatin1String("dir")).toString();
        file.Url = attributes.value(QLatin1String("url")).toString();
        file.Size = attributes.value(QLatin1String("size")).toString();
        file.Sha256 = attributes.value(QLatin1String("sha256")).toString();
        file.InGameSection = section.startsWith(QLatin1String("files "));
        file.Text = walk.Text(QXmlStreamReader::IncludeChildElements);
        file.Where = section + QStringLiteral(": file ") + file.Text;
        if (document.Text.at(end) != u'>') {
            throw Failure(
                QStringLiteral("vrxupdate.xml: cannot find the tag of %1").arg(file.Where));
        }
        files << file;
    }
    return files;
}

// The attributes the element lacks, from the served file; a declared value must match it.
QString MissingFacts(const FileElement &file, const QString &served) {
    const FileDigest digest = DigestOfFile(served);
    QString added;
    if (file.Size.isEmpty()) {
        added += QStringLiteral(" size='%1'").arg(digest.Size);
    } else if (file.Size != QString::number(digest.Size)) {
        throw Failure(QStringLiteral("%1: declares size %2, the server's copy is %3 bytes")
                          .arg(file.Where, file.Size)
                          .arg(digest.Size));
    }
    if (file.Sha256.isEmpty()) {
        added += QStringLiteral(" sha256='%1'").arg(QString::fromLatin1(digest.Sha256Hex));
    } else if (file.Sha256.toLower() != QString::fromLatin1(digest.Sha256Hex)) {
        throw Failure(
            QStringLiteral("%1: its sha256 does not match the server's copy").arg(file.Where));
    }
    return added;
}

} // namespace

int SealCommand(const QStringList &words) {
    const CommandArgs args =
        ParseArgs(words, {QStringLiteral("key"), QStringLiteral("expires")}, {NewKeyFlag});
    if (args.Help) {
        return ShowHelp(QStringLiteral("seal"));
    }
    RequirePositional(args, 1);
    const QString keyPath = args.Option(QStringLiteral("key"));
    if (keyPath.isEmpty()) {
        throw UsageError(QStringLiteral("--key is required"));
    }
    std::optional<QString> expires;
    if (args.Has(QStringLiteral("expires"))) {
        expires =
            ExpiryFromNow(ParseNumberOption(args, QStringLiteral("expires"), 1, MaxExpiryDays));
    }
    const QByteArray secretKey = ReadSecretKey(keyPath);
    const QString serverTree = args.Positional.at(0);
    const QString manifestPath = ManifestPathOf(serverTree);
    QFile file(manifestPath);
    if (!file.open(QIODevice::ReadOnly)) {
        throw Failure(QStringLiteral("cannot read %1: %2").arg(manifestPath, file.errorString()));
    }
    const ManifestDocument manifest = ReadManifest(file.readAll());
    // Windows refuses to replace a file that is still open, and the sealed manifest replaces
    // this one.
    file.close();
    RefuseAnotherSigner(manifestPath, manifest, secretKey, keyPath, args.Has(NewKeyFlag));
    // A signed manifest always says until when it holds.
    if (!expires && manifest.Expires.trimmed().isEmpty()) {
        expires = ExpiryFromNow(DefaultExpiryDays);
    }
    if (!expires && IsExpired(manifest.Expires, QDateTime::currentDateTimeUtc())) {
        throw Failure(QStringLiteral("vrxupdate.xml expires '%1', which has passed or cannot be "
                                     "read; renew it with --expires DAYS")
                          .arg(manifest.Expires));
    }

    // Everything is read and checked before anything is written.
    QList<TextInsert> inserts;
    QSet<QString> launchers;
    int declared = 0;
    for (const FileElement &element : FileElements(manifest)) {
        const std::optional<QString> name = ManifestRelativePath(element.Text);
        const std::optional<QString> dir = ManifestRelativePath(element.Dir);
        if (!name || !dir || name->isEmpty() || !IsSafeUrlPath(element.Url)) {
            throw Failure(element.Where + QStringLiteral(": unsafe name or url"));
        }
        const QString served = UpdateFolderOf(serverTree) + element.Url + *name;
        if (!QFileInfo(served).isFile()) {
            throw Failure(QStringLiteral("%1: files/update/%2 is missing on the server")
                              .arg(element.Where, element.Url + *name));
        }
        const QString added = MissingFacts(element, served);
        if (!added.isEmpty()) {
            inserts << TextInsert{element.InsertAt, added};
            ++declared;
        }
        if (element.InGameSection && IsLauncherPath(QDir::cleanPath(*dir + *name))) {
            launchers << served;
        }
    }
    const QString keyId = KeyIdOfSecret(secretKey);
    const QByteArray sealed = ComposeInserts(manifest, inserts, {expires, keyId});
    for (const QString &launcher : launchers) {
        WriteSignatureFor(launcher, secretKey);
    }
    if (sealed != manifest.Bytes) {
        WriteFileAtomically(manifestPath, sealed);
    }
    WriteSignatureFor(manifestPath, secretKey);
    PrintLine(QStringLiteral("%1: size and sha256 added to %2 file(s), %3 Launcher.exe signed, "
                             "signed with key %4")
                  .arg(manifestPath)
                  .arg(declared)
                  .arg(launchers.size())
                  .arg(keyId));
    return ExitOk;
}

} // namespace vrx::publish
