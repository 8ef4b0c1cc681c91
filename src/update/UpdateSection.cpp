#include "update/UpdateActions.h"

#include "download/FileDownloader.h"
#include "download/InstalledCopy.h"
#include "manifest/ManifestReader.h"
#include "platform/PathDelim.h"
#include "platform/PathInside.h"

#include <QScopeGuard>

#include <algorithm>
#include <utility>

namespace vrx {

namespace {

using Kind = ManifestAction::Kind;

// Bodies on their way at once: enough to keep a far server busy, as a browser would.
constexpr int Parallel = 6;
// Bodies fetched ahead and not yet put in place, finished or not: each holds a staging file
// and a connection's worth of buffers until its turn.
constexpr int FetchedAtMost = 2 * Parallel;
// Actions read ahead of the one being applied; the window, not the section, bounds memory.
constexpr size_t ReadAtMost = 64;

} // namespace

SectionOutcome UpdateActions::StartUpdate(ManifestSections &section, const QString &baseFolder) {
    SectionOutcome outcome;
    ForgetFolders(); // each section opens its folders and asks their file systems again
    WayMoved = false;
    // Nor are they held after it: a folder held open cannot always go on Windows, and the
    // player may move the game's folders while the launcher waits.
    const auto released = qScopeGuard([this] { ForgetFolders(); });
    const QString basePath = IncludeTrailingDelim(baseFolder);
    // Held by every download started for the section, which may outlive this call's stack.
    const auto base = std::make_shared<const Folder>(Folder::Open(basePath));
    const SectionBase here{{base, basePath, QString()}, section.IsSigned()};
    Window window;
    window.Fetching = base->IsOpen();
    for (;;) {
        if (StopRequested()) {
            // Left as a kill here would leave it, only tidier: what was fetched ahead keeps its
            // partial file, and the section counts as not applied.
            DropFetched(window);
            outcome.Failed = true;
            outcome.Stopped = true;
            return outcome;
        }
        ReadAhead(section, window);
        if (window.Actions.empty()) {
            break;
        }
        const ManifestAction *next =
            window.Actions.front().Action ? &*window.Actions.front().Action : nullptr;
        const bool movesFolder = next && (next->Type == Kind::Rendir || next->Type == Kind::Remdir);
        if (movesFolder) {
            // What was fetched ahead may lie in the folder that moves or goes, and a file open
            // in it keeps Windows from moving or removing it; it is fetched again afterwards.
            DropFetched(window);
        } else if (window.Fetching) {
            FetchAhead(window, here);
        }
        Ahead current = std::move(window.Actions.front());
        window.Actions.pop_front();
        if (current.Unreadable) {
            DropFetched(window);
            std::rethrow_exception(current.Unreadable);
        }
        const bool failedBefore = outcome.Failed;
        ApplyElement(PlanFor(current, here), outcome, current.Fetched.get());
        current.Fetched.reset();
        if (outcome.Failed && !failedBefore) {
            // Nothing fetched for a later action is put in place after a failure; the actions
            // that follow run one at a time, as they come.
            DropFetched(window);
            window.Fetching = false;
        } else if (std::exchange(WayMoved, false)) {
            // What was fetched through a link that has just moved or gone went where the path
            // no longer leads: it is fetched again.
            DropFetched(window);
        }
    }
    MakeDurable(outcome);
    return outcome;
}

void UpdateActions::ReadAhead(ManifestSections &section, Window &window) {
    while (!window.AllRead && window.Actions.size() < ReadAtMost) {
        Ahead next;
        try {
            next.Action = section.NextAction();
        } catch (...) {
            // The actions before it are still applied first.
            next.Unreadable = std::current_exception();
            window.AllRead = true;
        }
        if (!next.Action && !next.Unreadable) {
            window.AllRead = true;
            break;
        }
        window.Actions.push_back(std::move(next));
    }
}

const ElementPlan &UpdateActions::PlanFor(Ahead &ahead, const SectionBase &section) const {
    if (!ahead.Plan || ahead.JudgedAt != Changes) {
        ahead.Plan = PlanOf(*ahead.Action, section);
        ahead.JudgedAt = Changes;
    }
    return *ahead.Plan;
}

void UpdateActions::FetchAhead(Window &window, const SectionBase &section) {
    window.Filling = true;
    const auto filled = qScopeGuard([&window] { window.Filling = false; });
    int running = 0;
    int fetched = 0;
    for (const Ahead &ahead : window.Actions) {
        if (ahead.Fetched) {
            ++fetched;
            running += ahead.Fetched->IsFinished() ? 0 : 1;
        }
    }
    for (auto it = window.Actions.begin(); it != window.Actions.end(); ++it) {
        if (running >= Parallel || fetched >= FetchedAtMost) {
            return;
        }
        Ahead &ahead = *it;
        if (!ahead.Action || ahead.State == Ahead::Fetch::AtItsTurn ||
            ahead.State == Ahead::Fetch::Started) {
            continue;
        }
        if (ahead.Action->Type != Kind::File) {
            ahead.State = Ahead::Fetch::AtItsTurn;
            continue;
        }
        std::variant<DownloadJob, Ahead::Fetch> job =
            AheadJob(PlanFor(ahead, section), ahead.SameBody);
        if (const Ahead::Fetch *verdict = std::get_if<Ahead::Fetch>(&job)) {
            ahead.State = *verdict; // a missing folder may still be made before its turn
            continue;
        }
        // Two bodies alike for one folder share their resume file: the later one waits until
        // the earlier one is in place.
        const bool twin = !ahead.SameBody.isEmpty() &&
                          std::any_of(window.Actions.begin(), it, [&ahead](const Ahead &other) {
                              return other.SameBody == ahead.SameBody;
                          });
        if (twin) {
            continue;
        }
        ahead.Fetched = Downloader.Prefetch(std::get<DownloadJob>(job));
        ahead.State = ahead.Fetched ? Ahead::Fetch::Started : Ahead::Fetch::AtItsTurn;
        if (ahead.Fetched) {
            ++fetched;
            running += ahead.Fetched->IsFinished() ? 0 : 1; // a kept whole body needs no request
            // A place came free: the next body starts now, not when the file waited for is in.
            ahead.Fetched->WhenFinished([this, &window, &section] {
                if (window.Fetching && !window.Filling) {
                    FetchAhead(window, section);
                }
            });
        }
    }
}

std::variant<DownloadJob, UpdateActions::Ahead::Fetch>
UpdateActions::AheadJob(const ElementPlan &plan, QString &sameBody) {
    sameBody.clear();
    // Only what would pass at its turn is fetched early. A new launcher is fetched only at its
    // turn.
    if (!plan.File || plan.File->Role == DownloadRole::Launcher) {
        return Ahead::Fetch::AtItsTurn;
    }
    const FilePlan &file = *plan.File;
    // A file with patches is looked at first at its turn: its installed bytes decide whether a
    // patch or the whole file is fetched.
    if (!file.Patches.empty()) {
        return Ahead::Fetch::AtItsTurn;
    }
    sameBody = file.SameBody;
    if (!file.FolderExists) {
        return Ahead::Fetch::FolderMissing;
    }
    // A file that may already be in place is read at its turn, and fetched only if it is not.
    const FileFacts &facts = file.Facts;
    if (MayBeInPlace(facts) &&
        InstalledCopy(file.Whole.Target, facts.Size, facts.Sha256).HasSize()) {
        return Ahead::Fetch::AtItsTurn;
    }
    return file.Whole;
}

void UpdateActions::DropFetched(Window &window) {
    for (Ahead &ahead : window.Actions) {
        ahead.Fetched.reset();
        if (ahead.State == Ahead::Fetch::Started) {
            ahead.State = Ahead::Fetch::Unchecked;
        }
    }
}

} // namespace vrx
