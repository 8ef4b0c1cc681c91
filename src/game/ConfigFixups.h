#pragma once

#include "platform/Result.h"

#include <QString>

namespace vrx {

class Report;

// Corrections of two of the game's own configuration files in basevrx. A missing file fails
// with the text of the box the player is shown; a FIFO or device in a file's place is reported
// and left unopened; a file that cannot be read or written throws LauncherError.
class ConfigFixups {
public:
    ConfigFixups(QString appDir, Report &reports);

    Status CheckName(); // numbers every "name player" line of vrxconfig.cfg
    Status CheckAaa();  // makes autoexec.cfg hold the line "aaa"

private:
    QString AppDir;
    Report &Reports;
};

} // namespace vrx
