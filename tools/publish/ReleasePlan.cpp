/*
 * Turns the differences between two game folders into the ordered actions of a new manifest
 * section, and checks that launchers could carry them out. PlanRelease feeds each path to a
 * Planner, which builds the action, reviews it and appends it. Refusals are collected as text and
 * never thrown, so the caller must look at Problems before using the plan. ServedNameClashes runs
 * afterwards, on the finished plan together with the inventory's files.
 */
#include "publish/ReleasePlan.h"

#include "manifest/OwnNames.h"
#include "manifest/PatchElement.h"
#include "publish/PathRules.h"
#include "publish/ServerLayout.h"

#include <QHash>
#include <QSet>

#include <algorithm>

namespace vrx::publish {

namespace {

using Kind = ManifestAction::Kind;

QString FolderOf(const QString &relativePath) {
    const qsizetype slash = relativePath.lastIndexOf(u'/');
    return slash < 0 ? QString() : relativePath.left(slash);
}

// Without a slash lastIndexOf() gives -1, so the name starts at 0 and is the whole path.
QString NameOf(const QString &relativePath) {
    return relativePath.mid(relativePath.lastIndexOf(u'/') + 1);
}

// Folder by folder, so that a folder's files stay together and come in the walk's order.
bool PathBefore(const QString &a, const QString &b) {
    // Comparing segments puts "a/x" before "a-b/y"; comparing plain strings would turn them round,
    // since "-" sorts before "/".
    return a.split(u'/') < b.split(u'/');
}

// Keeps a reference to the manifest document, which must outlive it. Plan grows with each Add, in
// the order of the calls.
class Planner {
public:
    Planner(qint32 ver, const ManifestDocument &document, const QStringList &changed,
            bool makesPatches)
        : Ver(ver), Document(document), Changed(changed.begin(), changed.end()),
          MakesPatches(makesPatches) {}

    void Add(Kind kind, const QString &path) {
        PlannedAction action;
        action.Type = kind;
        action.Dir = ManifestDir(FolderOf(path));
        action.Name = NameOf(path);
        if (kind == Kind::File) {
            const QString folder = FolderOf(path);
            const QString below = folder.isEmpty() ? folder : folder + u'/';
            // For version 12, "data/maps/a.pak" gets the url "12/data/maps/" and, if changed, the
            // patch url "12/patches/data/maps/". A file at the root gets "12/" and "12/patches/".
            action.Url = QString::number(Ver) + u'/' + below;
            if (Changed.contains(path) && MakesPatches) {
                action.PatchUrl = QString::number(Ver) + QStringLiteral("/patches/") + below;
            }
            // Must grow for file actions only and in step with them: PublishFiles and
            // ServedNameClashes find an action's path by counting file actions.
            Plan.Files << path;
        }
        Review(action, path);
        Plan.Actions << action;
    }

    ReleasePlan Plan;

private:
    void Review(const PlannedAction &action, const QString &path) {
        const auto problem = [this, &path](const QString &why) {
            Plan.Problems << path + u' ' + why;
        };
        if (const auto why = NameProblem(path)) {
            // A path that launchers would read differently gets this one message, since the checks
            // below would judge a name they never see. Those checks do not stop each other, so one
            // path can bring several problems.
            return problem(*why);
        }
        if (const auto why = OwnFileProblem(action.Type, path)) {
            problem(*why);
        }
        if (action.Type == Kind::File) {
            if (const auto why = FetchProblem(action.Url + action.Name)) {
                problem(*why);
            }
        }
        // Stops at the first text that cannot be encoded: a folder's name is in both Dir and Url
        // and would be reported twice.
        for (const QString &text : {action.Dir, action.Url, action.Name}) {
            if (!Document.Encode(text)) {
                return problem(QStringLiteral("cannot be written in %1, the manifest's encoding")
                                   .arg(Document.Encoding));
            }
        }
    }

    qint32 Ver;
    const ManifestDocument &Document;
    QSet<QString> Changed;
    bool MakesPatches;
};

} // namespace

ReleasePlan PlanRelease(const TreeChanges &changes, qint32 ver, const ManifestDocument &document,
                        bool makesPatches) {
    Planner planner(ver, document, changes.ChangedFiles, makesPatches);
    for (const QString &path : changes.RemovedFolders) {
        planner.Add(Kind::Remdir, path);
    }
    for (const QString &path : changes.RemovedFiles) {
        planner.Add(Kind::Delete, path);
    }
    for (const QString &path : changes.NewFolders) {
        planner.Add(Kind::Crdir, path);
    }
    QStringList files = changes.NewFiles + changes.ChangedFiles;
    // New and changed files are sorted as one list, so a folder's files stay together whichever
    // kind they are.
    std::sort(files.begin(), files.end(), PathBefore);
    for (const QString &path : files) {
        planner.Add(Kind::File, path);
    }
    // Both would be served from the same place, one of them in vain.
    const QString signature = QStringLiteral("Launcher.exe.sig");
    // The file is no trouble by itself, only when the same release also carries a launcher whose
    // signature is written there.
    if (files.contains(signature) && std::any_of(files.begin(), files.end(), IsLauncherPath)) {
        planner.Plan.Problems << signature +
                                     QStringLiteral(" would take the place of the new launcher's "
                                                    "signature on the server");
    }
    return planner.Plan;
}

// The release's folder holds the game's files under their own paths, and beside them the
// inventory, the new launcher's signature and the patches: a game file may not take one of
// their places. Compared ignoring case, as a server on a Windows disk would.
QStringList ServedNameClashes(const ReleasePlan &plan, const QStringList &listed) {
    QHash<QString, QString> reserved; // case-folded path below the folder, and whose place
    reserved.insert(InventoryName.toCaseFolded(), QStringLiteral("the release's inventory"));
    qsizetype fileIndex = 0;
    for (const PlannedAction &action : plan.Actions) {
        if (action.Type != ManifestAction::Kind::File) {
            continue;
        }
        const QString &path = plan.Files.at(fileIndex++);
        if (!action.PatchUrl.isEmpty()) {
            // Cuts off the version so the key is relative to the release folder, like the paths it
            // is compared with: "12/patches/data/" becomes "patches/data/" before the patch's name
            // is added.
            const QString patch =
                action.PatchUrl.mid(action.PatchUrl.indexOf(u'/') + 1) + PatchText(action.Name);
            reserved.insert(patch.toCaseFolded(), QStringLiteral("the patch of ") + path);
        }
    }
    const bool newLauncher = std::any_of(plan.Files.begin(), plan.Files.end(), IsLauncherPath);
    QStringList clashes;
    const auto clash = [&](const QString &path, const QString &whose, const QString &mend) {
        clashes << path + QStringLiteral(" would take the place of %1 on the server; %2")
                              .arg(whose, mend);
    };
    const QString rename = QStringLiteral("rename it");
    const QString exclude = QStringLiteral("leave it out with --inventory-exclude");
    // A file of the section has to be published, so only another name helps; one that is merely
    // listed can be left out of the inventory.
    for (const QString &path : plan.Files) {
        if (const auto found = reserved.constFind(path.toCaseFolded()); found != reserved.cend()) {
            clash(path, *found, rename);
        }
    }
    for (const QString &path : listed) {
        if (plan.Files.contains(path)) {
            continue; // the section's copy, judged above
        }
        if (const auto found = reserved.constFind(path.toCaseFolded()); found != reserved.cend()) {
            // The signature's place is taken only when this release brings a launcher, so it is
            // tested apart from the reserved names.
            clash(path, *found, exclude);
        } else if (newLauncher &&
                   IsSameName(NameRule::IgnoringCase, path, QStringLiteral("Launcher.exe.sig"))) {
            clash(path, QStringLiteral("the new launcher's signature"), exclude);
        }
    }
    return clashes;
}

} // namespace vrx::publish
