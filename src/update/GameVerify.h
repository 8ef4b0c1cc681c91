#pragma once

#include "manifest/Inventory.h"
#include "platform/Folder.h"
#include "update/OwnFiles.h"

#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace vrx {

struct LauncherState;
class Report;
class LauncherSettings;
class HttpTransfer;
class WorkStop;
class EarlySync;

// What a verify came to.
struct VerifyOutcome {
    enum class End {
        Verified,    // every file was checked; the damaged ones were fetched (or failed)
        NotPossible, // no signed manifest, or no usable inventory of the installed release
        Stopped,     // the launcher is ending
    };
    End What = End::Verified;
    qsizetype Checked = 0;
    qsizetype Damaged = 0;
    qint64 ToFetch = 0; // bytes
    qsizetype NotRepaired = 0;
};

// Checks the installed release against its signed inventory and fetches what differs: the
// manifest is fetched as the update pass fetches it, and the inventory whose ver is the
// installed update number through the normal download path, its size and digest held to what
// the manifest declares. Every damaged or missing file is fetched from its url through the same
// atomic, resumable path, held to its size and digest; nothing else in the folder is touched.
// A folder, link or special file where a file belongs is removed first, never followed.
class GameVerify {
public:
    GameVerify(const LauncherState &state, Report &reports, const LauncherSettings &settings,
               HttpTransfer &transfer, const WorkStop &stop);

    // Needs the update host chosen.
    VerifyOutcome Run();

private:
    // The inventory's text, or nothing when the line that says why is logged.
    std::optional<Inventory> FetchInventory(const InventoryElement &element);
    // Makes the way to the file and clears its place; false when the reason is logged. Every
    // folder whose entries it changes goes into changed, to be made durable.
    bool ClearPlace(const Folder &app, const InventoryFile &file, EarlySync &changed);
    // Makes the folder at prefix, removing what stands there instead; false when it cannot.
    bool MakeFolder(const Folder &app, const QString &prefix, const InventoryFile &file,
                    EarlySync &changed);
    bool Repair(const std::shared_ptr<const Folder> &app, const InventoryFile &file,
                EarlySync &changed);
    void RefuseUnsafe(const InventoryFile &file);

    const LauncherState &State;
    Report &Reports;
    const LauncherSettings &Settings;
    HttpTransfer &Transfer;
    const WorkStop &Stop;
    std::optional<OwnFiles> Own; // of the game folder, known once a run starts
};

} // namespace vrx
