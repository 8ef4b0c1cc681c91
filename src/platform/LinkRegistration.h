#pragma once

#include "platform/Result.h"

#include <QString>

#include <memory>

namespace vrx {

// The switch the system starts the launcher with for a link, always its last word: everything
// behind it on the command line is the link, as the system pasted it in. A link is any text
// the player or a web page chose, quotes and blanks included, and must not become words of
// its own.
inline constexpr QLatin1String LinkSwitch("+link");

// Makes the current user's system open vrx:// links with this launcher: "+connect <link>" on
// the desktop, which hands the link over as one argument; LinkSwitch and the link on Windows,
// which hands a program one line of text.
// The launcher's folder is the game folder and the system names the launcher by its absolute
// path, so every start checks the registration: a moved game folder is pointed at again, a
// registration that already points here is left as it is.
class LinkRegistration {
public:
    virtual ~LinkRegistration() = default;
    // Fails with the reason when the system could not be told.
    virtual Status Register() const = 0;
};

// How this system learns of link handlers, for the current user and the launcher at
// launcherPath (absolute, in the system's own form): the desktop's entries here, the
// registry's classes on Windows. Needs no administrator rights.
std::unique_ptr<LinkRegistration> LinkRegistrationForCurrentUser(const QString &launcherPath);

} // namespace vrx
