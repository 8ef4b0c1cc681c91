#pragma once

#include "platform/Result.h"

#include <QString>

namespace vrx {

// Corrections of two of the game's own configuration files in basevrx. A missing file fails
// with the text of the box the player is shown; a file that cannot be read or written throws
// LauncherError.
class ConfigFixups {
public:
    explicit ConfigFixups(QString appDir);

    Status CheckName(); // numbers every "name player" line of vrxconfig.cfg
    Status CheckAaa();  // makes autoexec.cfg hold the line "aaa"

private:
    QString AppDir;
};

} // namespace vrx
