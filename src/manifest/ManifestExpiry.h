#pragma once

#include <QDateTime>
#include <QString>

namespace vrx {

// A signed manifest may say until when it is current ("expires", ISO 8601, UTC). Whoever
// replays an old signed manifest could otherwise keep players on it for ever, hiding every
// update published since. A date that cannot be read counts as past: nothing vouches for it.
bool IsExpired(const QString &expires, const QDateTime &now);

} // namespace vrx
