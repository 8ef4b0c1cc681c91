/*
 * Makes a release out of two game folders: it finds their differences, plans the new section,
 * copies the files to the server folder, and replaces and signs the manifest. ReleaseCommand first
 * gathers everything that can be refused from the command line, key, manifest and folders, and
 * only then lets WriteRelease touch the server. The order of writing matters: files, manifest,
 * signature, and last the removal of old patches. Errors travel as exceptions, caught here only to
 * clean up or to add advice.
 */
#include "publish/ReleaseCommand.h"

#include "publish/AtomicWrite.h"
#include "publish/Cli.h"
#include "publish/Help.h"
#include "publish/InventoryRelease.h"
#include "publish/ManifestEdit.h"
#include "publish/PatchPrune.h"
#include "publish/ReleaseFiles.h"
#include "publish/ReleaseReadBack.h"
#include "publish/ServerLayout.h"
#include "publish/SignerGuard.h"
#include "publish/Signing.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <limits>

namespace vrx::publish {

namespace {

// Options are parsed as qint64; this upper bound is what makes the casts to qint32 in ChooseNumber
// lossless.
constexpr qint64 MaxNumber = std::numeric_limits<qint32>::max();

// ParseRequest fills this by position, so the order of the fields matters: two swapped strings
// would still compile.
struct ReleaseRequest {
    QString OldRoot, NewRoot; // what players have, what they should have
    QString ServerTree, KeyPath;
    std::optional<qint64> Ver, ExpiryDays;
    bool KeyChanges = false;
    qint64 KeptPatchReleases = DefaultKeptPatchReleases;
    QStringList InventoryExcludes;
};

const QString KeepPatchesOption = QStringLiteral("keep-patches");
const QString InventoryExcludeOption = QStringLiteral("inventory-exclude");

// Nothing means the option was not given, and the default is chosen later: the next free number
// for "ver", DefaultExpiryDays for "expires". A given value must be at least 1.
std::optional<qint64> NumberOption(const CommandArgs &args, const QString &name, qint64 maximum) {
    if (!args.Has(name)) {
        return std::nullopt;
    }
    return ParseNumberOption(args, name, 1, maximum);
}

// The whole command line is checked before any file is looked at.
ReleaseRequest ParseRequest(const CommandArgs &args) {
    RequirePositional(args, 2);
    // The test is for an empty value, so an option given with an empty string is refused as well.
    for (const char *required : {"into", "key"}) {
        if (args.Option(QLatin1String(required)).isEmpty()) {
            throw UsageError(QStringLiteral("--%1 is required").arg(QLatin1String(required)));
        }
    }
    ReleaseRequest request{args.Positional.at(0),
                           args.Positional.at(1),
                           args.Option(QStringLiteral("into")),
                           args.Option(QStringLiteral("key")),
                           NumberOption(args, QStringLiteral("ver"), MaxNumber),
                           NumberOption(args, QStringLiteral("expires"), MaxExpiryDays),
                           args.Has(NewKeyFlag),
                           DefaultKeptPatchReleases,
                           {}};
    if (args.Has(KeepPatchesOption)) {
        // Zero is allowed here, unlike for the other numbers: it makes ReleaseCommand plan a
        // release without patches and keeps none of the earlier ones.
        request.KeptPatchReleases =
            ParseNumberOption(args, KeepPatchesOption, 0, MostKeptPatchReleases);
    }
    request.InventoryExcludes = args.Lists.value(InventoryExcludeOption);
    for (const QString &pattern : request.InventoryExcludes) {
        if (const auto problem = ExcludeProblem(pattern)) {
            throw UsageError(QStringLiteral("--%1: %2").arg(InventoryExcludeOption, *problem));
        }
    }
    return request;
}

// A missing manifest means a first release and starts from a fresh one. One that exists but cannot
// be read must fail instead: taking it for missing would replace everything published so far with
// a single new section.
ManifestDocument LoadManifest(const QString &path) {
    if (!QFileInfo::exists(path)) {
        return FreshManifest();
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw Failure(QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
    }
    const QByteArray bytes = file.readAll();
    // readAll() returns whatever it got before an error, so the error state has to be asked for,
    // or a cut-off manifest would be parsed as if it were whole.
    if (file.error() != QFileDevice::NoError) {
        throw Failure(QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
    }
    return ReadManifest(bytes);
}

// A section is applied when its number is above the one installed, and installed numbers
// never go down: a new number at or below any published one would never reach some players.
qint32 ChooseNumber(std::optional<qint64> requested, const ManifestDocument &document) {
    // Both numbers count, since either may be the higher. With LastVer 7 and a highest section of
    // 9 the floor is 9: the automatic choice is 10, --ver 9 is refused and --ver 12 is accepted.
    const qint64 floor = qMax<qint64>(document.LastVer, document.HighestFilesVer.value_or(0));
    if (!requested) {
        // Without this check, adding one to a floor of 2147483647 would no longer fit the qint32
        // returned.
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

// Prints every problem before throwing once, so that one run shows all that has to be mended. The
// message says nothing was written, so call this only before WriteRelease.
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
    // Comes before the check for equal folders, so that such an entry is reported even when
    // nothing else differs.
    RefuseProblems(unpublishable, QStringLiteral("entries neither servers nor launchers carry"));
    if (changes.IsEmpty()) {
        throw Failure(QStringLiteral("%1 and %2 hold the same files: nothing to release")
                          .arg(request.OldRoot, request.NewRoot));
    }
    return changes;
}

// What the release writes beside the section's own files, all below files/update/<ver>/.
struct ReleaseWork {
    // WriteRelease takes this by mutable reference because PublishFiles fills sizes, digests and
    // patches into the plan's actions.
    ReleasePlan Plan;
    InventoryPlan Inventory;
    PatchPrune Prune;
};

// Copies the files, then replaces the manifest. Until the manifest names the new folder
// nobody fetches from it, so a release that fails before then removes it again and leaves
// the server as it found it.
PublishedInventory WriteRelease(const ReleaseRequest &request, ReleaseWork &work,
                                const ManifestDocument &manifest, qint32 ver,
                                const RootStamp &stamp, const QByteArray &secretKey) {
    const QString updateFolder = UpdateFolderOf(request.ServerTree);
    const QString releaseFolder = updateFolder + QString::number(ver);
    // This check must stay outside the try block: the handler deletes the release folder, and here
    // that folder would belong to an earlier release or to someone else.
    if (QFileInfo::exists(releaseFolder)) {
        throw Failure(QStringLiteral("%1 exists already: remove it or choose another --ver")
                          .arg(releaseFolder));
    }
    try {
        ReleasePlan &plan = work.Plan;
        // Has to run before the section is written as XML, which needs the sizes, digests and
        // patches it stores in the actions. The inventory is handed the same filled-in plan.
        PublishFiles(plan, request.OldRoot, request.NewRoot, updateFolder, secretKey);
        const PublishedInventory inventory =
            PublishInventory(work.Inventory, plan, manifest, request.NewRoot, updateFolder, ver);
        // The inventory's element goes before the section, which stays the manifest's last.
        const QString section = InventoryXml(inventory.Element, manifest.Layout()) +
                                SectionXml(ver, plan.Actions, manifest.Layout());
        const QByteArray edited =
            ComposeRelease(manifest, section, ver, stamp, work.Prune.Removals);
        // The new manifest is still only bytes in memory here, so a mismatch leaves the published
        // one as it was.
        VerifyReadBack(manifest, edited, ver, plan.Actions,
                       {inventory.Element, work.Prune.Removals.size()}, stamp);
        // Keep this the last step that can fail in the block: an exception after it would make the
        // handler delete a folder the manifest already names.
        WriteFileAtomically(ManifestPathOf(request.ServerTree), edited);
        return inventory;
    } catch (...) {
        // The result of the removal is not looked at, so that the caller gets the error that
        // stopped the release. Catching everything makes the cleanup run for exceptions other than
        // Failure too.
        QDir(releaseFolder).removeRecursively();
        throw;
    }
}

QString Summary(const TreeChanges &changes, const ReleasePlan &plan) {
    // Counts patches that were made, not those planned: an action may have a PatchUrl and still
    // end without a Patch. Two new and five changed files, one of them without a patch, give "file
    // 7 (2 new, 5 changed), patch 4".
    const auto patches = std::count_if(plan.Actions.begin(), plan.Actions.end(),
                                       [](const PlannedAction &action) { return action.Patch; });
    return QStringLiteral("remdir %1, delete %2, crdir %3, file %4 (%5 new, %6 changed), "
                          "patch %7")
        .arg(changes.RemovedFolders.size())
        .arg(changes.RemovedFiles.size())
        .arg(changes.NewFolders.size())
        .arg(changes.NewFiles.size() + changes.ChangedFiles.size())
        .arg(changes.NewFiles.size())
        .arg(changes.ChangedFiles.size())
        .arg(patches);
}

} // namespace

int ReleaseCommand(const QStringList &words) {
    const CommandArgs args =
        ParseArgs(words,
                  {QStringLiteral("into"), QStringLiteral("key"), QStringLiteral("ver"),
                   QStringLiteral("expires"), KeepPatchesOption},
                  {NewKeyFlag}, {InventoryExcludeOption});
    if (args.Help) {
        return ShowHelp(QStringLiteral("release"));
    }
    const ReleaseRequest request = ParseRequest(args);
    const QByteArray secretKey = ReadSecretKey(request.KeyPath);
    const QString manifestPath = ManifestPathOf(request.ServerTree);
    const ManifestDocument manifest = LoadManifest(manifestPath);
    // Comes before the folders are compared and long before anything is written, so a refusal
    // costs nothing.
    RefuseAnotherSigner(manifestPath, manifest, secretKey, request.KeyPath, request.KeyChanges);
    const qint32 ver = ChooseNumber(request.Ver, manifest);
    // Every release is signed with a fresh date: a replayed old manifest dies by itself.
    const RootStamp stamp{ExpiryFromNow(request.ExpiryDays.value_or(DefaultExpiryDays)),
                          KeyIdOfSecret(secretKey)};
    const TreeChanges changes = CompareTrees(request);
    // The braces fill ReleaseWork in the order of its fields. All three plans are made from the
    // manifest or folders as they stand, before anything is copied.
    ReleaseWork work{PlanRelease(changes, ver, manifest, request.KeptPatchReleases > 0),
                     PlanInventory(request.NewRoot, ver, request.InventoryExcludes),
                     PlanPatchPrune(manifest, ver, request.KeptPatchReleases)};
    RefuseProblems(work.Plan.Problems, QStringLiteral("changes launchers could not carry out"));
    // Needs both plans, since the section's files and the inventory's copies share one release
    // folder. The clashes join the inventory's own problems and are reported with them.
    work.Inventory.Problems << ServedNameClashes(work.Plan, work.Inventory.Paths);
    RefuseProblems(work.Inventory.Problems, QStringLiteral("files the inventory cannot list"));

    const PublishedInventory inventory =
        WriteRelease(request, work, manifest, ver, stamp, secretKey);
    // By now the manifest is replaced and names the new folder, so a failure is not rolled back.
    // The message gives the command that finishes the job, and leaving here also skips the removal
    // of old patches.
    try {
        WriteSignatureFor(manifestPath, secretKey);
    } catch (const Failure &failure) {
        throw Failure(failure.Message + QStringLiteral("; vrxupdate.xml holds the new section, "
                                                       "sign it with: vrx-publish sign KEY %1")
                                            .arg(manifestPath));
    }
    // Nobody is sent to them any more: the manifest that named them is gone.
    RemoveServedPatches(UpdateFolderOf(request.ServerTree), work.Prune.ServedFiles);
    PrintLine(QStringLiteral("files %1 published: %2").arg(ver).arg(Summary(changes, work.Plan)));
    PrintLine(QStringLiteral("inventory %1%2: %3 files (%4 copied for it, %5 left out by "
                             "--inventory-exclude)")
                  .arg(inventory.Element.Url, inventory.Element.Name)
                  .arg(inventory.Listed)
                  .arg(inventory.Copied)
                  .arg(work.Inventory.Excluded));
    // The two counts may differ: an element can be taken out while its file stays, for instance
    // because another element still names it.
    if (!work.Prune.Removals.isEmpty()) {
        PrintLine(QStringLiteral("patches of releases before the last %1 taken out: %2 "
                                 "element(s), %3 file(s)")
                      .arg(request.KeptPatchReleases)
                      .arg(work.Prune.Removals.size())
                      .arg(work.Prune.ServedFiles.size()));
    }
    PrintLine(QStringLiteral("%1: lastver %2, expires %3, signed with key %4")
                  .arg(manifestPath)
                  .arg(ver)
                  .arg(*stamp.Expires, stamp.KeyId));
    return ExitOk;
}

} // namespace vrx::publish
