#pragma once

#include <QtGlobal>

#include <optional>

namespace vrx::bench {

// Peak resident memory of this process since the last reset, in KiB (VmHWM).
std::optional<qint64> PeakResidentKiB();
// Starts a new peak from the current resident size; false where the system cannot.
bool ResetPeakResident();
// RssAnon of another process in KiB, from /proc; -1 once it is gone.
qint64 RssAnonKiB(qint64 pid);

} // namespace vrx::bench
