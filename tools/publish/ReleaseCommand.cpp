#include "publish/ReleaseCommand.h"

#include "publish/AtomicWrite.h"
#include "publish/Cli.h"
#include "publish/Help.h"
#include "publish/ManifestEdit.h"
#include "publish/ReleaseFiles.h"
#include "publish/ReleaseReadBack.h"
#include "publish/ServerLayout.h"
#include "publish/SignerGuard.h"
#include "publish/Signing.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <limits>

namespace vrx::publish {

namespace {

constexpr qint64 MaxNumber = std::numeric_limits<qint32>::max();

struct ReleaseRequest {
    QString OldRoot;
    QString NewRoot;
    QString ServerTree;
    QString KeyPath;
    std::optional<qint64> Ver;
    std::optional<qint64> ExpiryDays;
    bool KeyChanges = false;
};

std::optional<qint64> NumberOption(const CommandArgs &args, const QString &name, qint64 maximum) {
    if (!args.Has(name)) {
        return std::nullopt;
    }
    return ParseNumberOption(args, name, 1, maximum);
}

// The whole command line is checked before any file is looked at.
ReleaseRequest ParseRequest(const CommandArgs &args) {
    RequirePositional(args, 2);
    for (const char *required : {"into", "key"}) {
        if (args.Option(QLatin1String(required)).isEmpty()) {
            throw UsageError(QStringLiteral("--%1 is required").arg(QLatin1String(required)));
        }
    }
    return {args.Positional.at(0),
            args.Positional.at(1),
            args.Option(QStringLiteral("into")),
            args.Option(QStringLiteral("key")),
            NumberOption(args, QStringLiteral("ver"), MaxNumber),
            NumberOption(args, QStringLiteral("expires"), MaxExpiryDays),
            args.Has(NewKeyFlag)};
}

ManifestDocument LoadManifest(const QString &path) {
    if (!QFileInfo::exists(path)) {
        return FreshManifest();
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw Failure(QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        throw Failure(QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
    }
    return ReadManifest(bytes);
}

// A section is applied when its number is above the one installed, and installed numbers
// never go down: a new number at or below any published one would never reach some players.
qint32 ChooseNumber(std::optional<qint64> requested, const ManifestDocument &document) {
    const qint64 floor = qMax<qint64>(document.LastVer, document.HighestFilesVer.value_or(0));
    if (!requested) {
        if (floor >= MaxNumber) {
            throw Failure(
                QStringLiteral("vrxupdate.xml: no update number is left above %1").arg(floor));
        }
        return static_cast<qint32>(floor + 1);
    }
    if (*requested <= floor) {
        throw Failure(QStringLiteral("--ver %1 is not above %2, the highest number vrxupdate.xml "
                                     "already publishes")
                          .arg(*requested)
                          .arg(floor));
    }
    return static_cast<qint32>(*requested);
}

void RefuseProblems(const QStringList &problems, const QString &what) {
    if (problems.isEmpty()) {
        return;
    }
    for (const QString &problem : problems) {
        PrintError(problem);
    }
    throw Failure(QStringLiteral("%1 %2; nothing was written").arg(problems.size()).arg(what));
}

TreeChanges CompareTrees(const ReleaseRequest &request) {
    const TreeChanges changes = DiffTrees(request.OldRoot, request.NewRoot);
    QStringList unpublishable;
    for (const QString &path : changes.Unpublishable) {
        unpublishable << path + QStringLiteral(" is a symbolic link or special file");
    }
    for (const QString &path : changes.Unnamable) {
        unpublishable << path + QStringLiteral(" has a name that is not UTF-8 text, which no "
                                               "manifest can hold");
    }
    RefuseProblems(unpublishable, QStringLiteral("entries neither servers nor launchers carry"));
    if (changes.IsEmpty()) {
        throw Failure(QStringLiteral("%1 and %2 hold the same files: nothing to release")
                          .arg(request.OldRoot, request.NewRoot));
    }
    return changes;
}

// Copies the files, then replaces the manifest. Until the manifest names the new folder
// nobody fetches from it, so a release that fails before then removes it again and leaves
// the server as it found it.
void WriteRelease(const ReleaseRequest &request, ReleasePlan &plan,
                  const ManifestDocument &manifest, qint32 ver, const RootStamp &stamp,
                  const QByteArray &secretKey) {
    const QString updateFolder = UpdateFolderOf(request.ServerTree);
    const QString releaseFolder = updateFolder + QString::number(ver);
    if (QFileInfo::exists(releaseFolder)) {
        throw Failure(QStringLiteral("%1 exists already: remove it or choose another --ver")
                          .arg(releaseFolder));
    }
    try {
        PublishFiles(plan, request.OldRoot, request.NewRoot, updateFolder, secretKey);
        const QString section = SectionXml(ver, plan.Actions, manifest.Layout());
        const QByteArray edited = ComposeRelease(manifest, section, ver, stamp);
        VerifyReadBack(manifest.Bytes, edited, ver, plan.Actions, stamp);
        if (!QDir().mkpath(updateFolder)) {
            throw Failure(QStringLiteral("cannot create the folder %1").arg(updateFolder));
        }
        WriteFileAtomically(ManifestPathOf(request.ServerTree), edited);
    } catch (...) {
        QDir(releaseFolder).removeRecursively();
        throw;
    }
}

QString Summary(const TreeChanges &changes) {
    return QStringLiteral("remdir %1, delete %2, crdir %3, file %4 (%5 new, %6 changed)")
        .arg(changes.RemovedFolders.size())
        .arg(changes.RemovedFiles.size())
        .arg(changes.NewFolders.size())
        .arg(changes.NewFiles.size() + changes.ChangedFiles.size())
        .arg(changes.NewFiles.size())
        .arg(changes.ChangedFiles.size());
}

} // namespace

int ReleaseCommand(const QStringList &words) {
    const CommandArgs args = ParseArgs(words,
                                       {QStringLiteral("into"), QStringLiteral("key"),
                                        QStringLiteral("ver"), QStringLiteral("expires")},
                                       {NewKeyFlag});
    if (args.Help) {
        return ShowHelp(QStringLiteral("release"));
    }
    const ReleaseRequest request = ParseRequest(args);
    const QByteArray secretKey = ReadSecretKey(request.KeyPath);
    const QString manifestPath = ManifestPathOf(request.ServerTree);
    const ManifestDocument manifest = LoadManifest(manifestPath);
    RefuseAnotherSigner(manifestPath, manifest, secretKey, request.KeyPath, request.KeyChanges);
    const qint32 ver = ChooseNumber(request.Ver, manifest);
    // Every release is signed with a fresh date: a replayed old manifest dies by itself.
    const RootStamp stamp{ExpiryFromNow(request.ExpiryDays.value_or(DefaultExpiryDays)),
                          KeyIdOfSecret(secretKey)};
    const TreeChanges changes = CompareTrees(request);
    ReleasePlan plan = PlanRelease(changes, ver, manifest, true);
    RefuseProblems(plan.Problems, QStringLiteral("changes launchers could not carry out"));

    WriteRelease(request, plan, manifest, ver, stamp, secretKey);
    try {
        WriteSignatureFor(manifestPath, secretKey);
    } catch (const Failure &failure) {
        throw Failure(failure.Message + QStringLiteral("; vrxupdate.xml holds the new section, "
                                                       "sign it with: vrx-publish sign KEY %1")
                                            .arg(manifestPath));
    }
    PrintLine(QStringLiteral("files %1 published: %2").arg(ver).arg(Summary(changes)));
    PrintLine(QStringLiteral("%1: lastver %2, expires %3, signed with key %4")
                  .arg(manifestPath)
                  .arg(ver)
                  .arg(*stamp.Expires, stamp.KeyId));
    return ExitOk;
}

} // namespace vrx::publish
