#pragma once

#include <QString>

namespace vrx {

class LauncherView;

// Corrections of two of the game's own configuration files in basevrx.
class ConfigFixups {
public:
    ConfigFixups(QString appDir, LauncherView &view);

    void CheckName(); // numbers every "name player" line of vrxconfig.cfg
    void CheckAaa();  // makes autoexec.cfg hold the line "aaa"

private:
    QString AppDir;
    LauncherView &View;
};

} // namespace vrx
