#pragma once

#include "platform/Folder.h"

#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace vrx {

// A private folder of the system's temporary files, open by a handle, for what the launcher
// fetches only to read once (never a file of the game); it goes with its contents when this
// does.
class ScratchFolder {
public:
    ScratchFolder();

    // The handle, open unless the folder could not be made; then Error() says why.
    const std::shared_ptr<const Folder> &Handle() const { return Opened; }
    bool IsOpen() const { return Opened->IsOpen(); }
    int Error() const { return OpenError; }
    // Its path as the system spells it, for a download target's shown path.
    QString Path() const;

private:
    QTemporaryDir Dir;
    int OpenError = 0;
    std::shared_ptr<const Folder> Opened;
};

} // namespace vrx
