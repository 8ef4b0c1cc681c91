#pragma once

class QDomNodeList;

namespace vrx {

struct LauncherState;
class LauncherView;
class LauncherSettings;
class HttpTransfer;
class ManifestDocument;
class UpdateActions;
class SelfUpdate;

// Compares the manifest's numbers with the installed ones, applies the newer sections,
// records the new numbers and decides whether autostart may start the game.
class UpdatePass {
public:
    UpdatePass(LauncherState &state, LauncherView &view, LauncherSettings &settings,
               HttpTransfer &transfer, ManifestDocument &document, UpdateActions &actions,
               SelfUpdate &handoff);

    // Finds the mod the updater knows by name and notes its index and installed number.
    void SpecialModLookup();

    // Fetches the manifest and runs the pass to its end. Errors it does not handle
    // (a bad section number, an unwritable settings file) escape as LauncherError.
    void Run();

private:
    bool RunGameLoop(const QDomNodeList &children);
    void RunModLoop(const QDomNodeList &children);
    void Finish();

    LauncherState &State;
    LauncherView &View;
    LauncherSettings &Settings;
    HttpTransfer &Transfer;
    ManifestDocument &Document;
    UpdateActions &Actions;
    SelfUpdate &Handoff;
};

} // namespace vrx
