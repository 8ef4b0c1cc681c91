#include "update/GameVerify.h"

#include "core/Convert.h"
#include "core/LauncherState.h"
#include "core/Report.h"
#include "core/WorkStop.h"
#include "download/HttpTransfer.h"
#include "download/InBackground.h"
#include "platform/PathDelim.h"
#include "platform/PathInside.h"
#include "platform/ReadOnlyFile.h"
#include "platform/ScratchFolder.h"
#include "platform/TreeRemoval.h"
#include "settings/LauncherSettings.h"
#include "update/EarlySync.h"
#include "update/InventoryScan.h"

#include <QDir>

#include <algorithm>
#include <functional>
#include <memory>

namespace vrx {

namespace {

// As the player reads an amount: a damaged small file is not "0.0 MiB".
QString ToFetch(qint64 bytes) {
    if (bytes == 0) {
        return QStringLiteral("nothing to fetch");
    }
    constexpr double KiB = 1024.0;
    const bool large = bytes >= qint64(KiB * KiB);
    return QString::number(double(bytes) / (large ? KiB * KiB : KiB), 'f', 1) +
           (large ? QStringLiteral(" MiB to fetch") : QStringLiteral(" KiB to fetch"));
}

QString Files(qsizetype count) {
    return QString::number(count) +
           (count == 1 ? QStringLiteral(" file") : QStringLiteral(" files"));
}

QString Shown(const InventoryFile &file) {
    return Utf8Text(file.Path);
}

} // namespace

GameVerify::GameVerify(const LauncherState &state, Report &reports,
                       const LauncherSettings &settings, HttpTransfer &transfer,
                       const WorkStop &stop)
    : State(state), Reports(reports), Settings(settings), Transfer(transfer), Stop(stop) {}

VerifyOutcome GameVerify::Run() {
    VerifyOutcome outcome;
    Own.emplace(State.AppDir);
    Reports.LogLine(QStringLiteral("Verifying game files..."));
    const std::optional<Manifest> manifest = Transfer.GetXML();
    if (Stop.IsRequested()) {
        return {VerifyOutcome::End::Stopped};
    }
    if (!manifest) {
        Reports.LogLine(QStringLiteral("Error: Game files not verified."));
        return {VerifyOutcome::End::NotPossible};
    }
    if (!manifest->IsSigned()) {
        // Whoever sits on the wire could write an unsigned inventory, and with it the files.
        Reports.LogLine(
            QStringLiteral("Error: Game files not verified: the manifest is not signed."));
        return {VerifyOutcome::End::NotPossible};
    }
    // Read again: the update pass may have brought the installation further since start-up.
    const qint32 installed = Settings.ReadUpdate();
    const std::optional<Result<InventoryElement>> element = InventoryFor(*manifest, installed);
    if (!element) {
        Reports.LogLine(
            QStringLiteral("No inventory for release %1: game files not verified.").arg(installed));
        return {VerifyOutcome::End::NotPossible};
    }
    if (!*element) {
        Reports.LogLine(QStringLiteral("Error: Inventory of release %1 refused. (%2)")
                            .arg(QString::number(installed), element->Error()));
        return {VerifyOutcome::End::NotPossible};
    }
    const std::optional<Inventory> inventory = FetchInventory(**element);
    if (Stop.IsRequested()) {
        return {VerifyOutcome::End::Stopped};
    }
    if (!inventory) {
        return {VerifyOutcome::End::NotPossible};
    }
    int error = 0;
    const auto app = std::make_shared<const Folder>(Folder::Open(State.AppDir, &error));
    if (!app->IsOpen()) {
        Reports.LogLine(QStringLiteral("Error: Game files not verified. (%1 - %2)")
                            .arg(State.AppDir, QString::number(error)));
        return {VerifyOutcome::End::NotPossible};
    }

    const std::vector<bool> intact = IntactFiles(*app, inventory->Files);
    outcome.Checked = inventory->Files.size();
    QList<const InventoryFile *> damaged;
    for (qsizetype i = 0; i < inventory->Files.size(); ++i) {
        if (!intact[size_t(i)]) {
            damaged.append(&inventory->Files.at(i));
            outcome.ToFetch += inventory->Files.at(i).Size;
        }
    }
    outcome.Damaged = damaged.size();
    Reports.LogLine(QStringLiteral("Verified %1: %2 damaged, %3.")
                        .arg(Files(outcome.Checked))
                        .arg(outcome.Damaged)
                        .arg(ToFetch(outcome.ToFetch)));
    if (damaged.isEmpty()) {
        return outcome;
    }

    EarlySync changed;
    for (const InventoryFile *file : std::as_const(damaged)) {
        if (Stop.IsRequested()) {
            return {VerifyOutcome::End::Stopped};
        }
        if (!Repair(app, *file, changed)) {
            ++outcome.NotRepaired;
        }
    }
    // Each file's bytes reached the disk before it took its name; the names reach it before
    // the player is told the files are there.
    if (const Status synced = WaitKeepingEventsFlowing<Status>([&] { return changed.Finish(); });
        !synced) {
        Reports.LogLine(QStringLiteral("Error: Error saving file. (") + synced.Error() + u')');
        outcome.NotRepaired = outcome.Damaged;
    }
    if (outcome.NotRepaired == 0) {
        Reports.LogLine(QStringLiteral("Repaired %1.").arg(Files(outcome.Damaged)));
    } else {
        Reports.LogLine(QStringLiteral("Error: %1 of %2 damaged files not repaired.")
                            .arg(outcome.NotRepaired)
                            .arg(outcome.Damaged));
        Reports.StepFailed();
    }
    return outcome;
}

std::optional<Inventory> GameVerify::FetchInventory(const InventoryElement &element) {
    const auto refused = [&](const QString &why) {
        Reports.LogLine(QStringLiteral("Error: Inventory of release %1 refused. (%2)")
                            .arg(QString::number(element.Ver), why));
        return std::nullopt;
    };
    // Fetched beside nothing of the game's: it is read once and goes with the folder.
    const ScratchFolder place;
    if (!place.IsOpen()) {
        return refused(QStringLiteral("no temporary folder: %1").arg(place.Error()));
    }
    const std::shared_ptr<const Folder> &folder = place.Handle();
    int error = 0;
    DownloadJob job;
    job.Url = element.Url + element.Text;
    job.Target = {folder, element.Text, IncludeTrailingDelim(place.Path()) + element.Text, nullptr};
    job.ShownName = element.Text;
    job.ExpectedSize = element.Size;
    job.ExpectedSha256 = element.Sha256;
    const DownloadOutcome fetched = Transfer.DownloadFile(job);
    if (!fetched.Saved) {
        Reports.LogLine(QStringLiteral("Error: Game files not verified."));
        return std::nullopt;
    }
    const ReadOnlyFile file(*folder, NativeName(element.Text), &error);
    QByteArray text;
    if (file.IsOpen()) {
        error = file.ReadAll([&text](QByteArrayView piece) { text.append(piece); });
    }
    if (error != 0) {
        return refused(QStringLiteral("unreadable: %1").arg(error));
    }
    Result<Inventory> parsed = ParseInventory(text);
    if (!parsed) {
        return refused(parsed.Error());
    }
    return std::move(*parsed);
}

void GameVerify::RefuseUnsafe(const InventoryFile &file) {
    Reports.LogLine(QStringLiteral("Error: Unsafe path in inventory: ") + Shown(file));
}

bool GameVerify::MakeFolder(const Folder &app, const QString &prefix, const InventoryFile &file,
                            EarlySync &changed) {
    const PathInside place = ResolveInside(app, prefix, false);
    if (place.Result == PathInside::Outcome::Outside) {
        RefuseUnsafe(file);
        return false;
    }
    if (!place.IsInside() || place.Leaf.isEmpty()) {
        return false; // a folder before it is missing: reported there
    }
    const EntryInfo entry = place.LeafEntry ? *place.LeafEntry : place.Parent().Lookup(place.Leaf);
    if (entry.IsDirectory() || (entry.IsLink() && ResolveInside(app, prefix, true).IsFolder())) {
        return true; // a link to a folder inside the game folder is a way as good as any
    }
    if (entry.Exists()) {
        if (Own->RoleOf(place.Parent(), place.Leaf, &entry) != OwnFiles::Role::Ordinary) {
            RefuseUnsafe(file);
            return false;
        }
        // Not in the inventory: a file of this release cannot lie where its folder does.
        if (const int removed = place.Parent().RemoveFile(place.Leaf); removed != 0) {
            Reports.LogLine(QStringLiteral("Error: Cannot replace %1 (%2)")
                                .arg(prefix, QString::number(removed)));
            return false;
        }
    }
    Own->ForgetFolders();
    const int made = place.Parent().CreateFolder(place.Leaf);
    changed.Changed(place.Parent());
    if (made != 0) {
        Reports.LogLine(prefix + QStringLiteral(" folder create error ") + QString::number(made));
        return false;
    }
    return true;
}

bool GameVerify::ClearPlace(const Folder &app, const InventoryFile &file, EarlySync &changed) {
    const QString path = Utf8Text(file.Path);
    for (qsizetype at = path.indexOf(u'/'); at >= 0; at = path.indexOf(u'/', at + 1)) {
        if (!MakeFolder(app, path.first(at), file, changed)) {
            return false;
        }
    }
    const PathInside place = ResolveInside(app, path, false);
    if (!place.IsInside() || place.Leaf.isEmpty()) {
        RefuseUnsafe(file);
        return false;
    }
    const EntryInfo entry = place.LeafEntry ? *place.LeafEntry : place.Parent().Lookup(place.Leaf);
    // The own-names rule already keeps the launcher's names out of an inventory; another name
    // for one of its files (a hard link, a spelling the file system folds) is kept out here.
    if (Own->RoleOf(place.Parent(), place.Leaf, &entry) != OwnFiles::Role::Ordinary) {
        RefuseUnsafe(file);
        return false;
    }
    int removed = 0;
    if (entry.IsDirectory()) {
        // As a removed folder is: nothing below it followed, no other mount entered.
        Own->ForgetFolders();
        removed = RemoveTree(place.Parent(), place.Leaf, true, true);
    } else if (entry.IsLink() || (entry.Exists() && !entry.IsFile())) {
        // The link itself goes, never what it points to; a special file is never opened.
        removed = place.Parent().RemoveFile(place.Leaf);
    }
    if (entry.Exists() && !entry.IsFile()) {
        changed.Changed(place.Parent());
    }
    if (removed != 0) {
        Reports.LogLine(
            QStringLiteral("Error: Cannot replace %1 (%2)").arg(path, QString::number(removed)));
        return false;
    }
    return true;
}

bool GameVerify::Repair(const std::shared_ptr<const Folder> &app, const InventoryFile &file,
                        EarlySync &changed) {
    if (!ClearPlace(*app, file, changed)) {
        return false;
    }
    const QString path = Utf8Text(file.Path);
    DownloadJob job;
    job.Url = Utf8Text(file.Url);
    job.Target = {app, path, State.AppDir + QDir::toNativeSeparators(path), nullptr};
    job.ShownName = path;
    job.ExpectedSize = file.Size;
    job.ExpectedSha256 = file.Sha256;
    DownloadOutcome download = Transfer.DownloadFile(job);
    if (!download.Saved) {
        return false;
    }
    changed.Changed(download.WrittenIn);
    return true;
}

} // namespace vrx
