#pragma once

#include <QtGlobal>

#include <optional>

namespace vrx::bench {

// Peak resident memory of this process since the last reset, in KiB (VmHWM).
std::optional<qint64> PeakResidentKiB();
// Starts a new peak from the current resident size; false where the system cannot.
bool ResetPeakResident();

} // namespace vrx::bench
