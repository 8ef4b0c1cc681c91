#pragma once

#include <cstdint>

namespace vrx {

// An open file or folder as the system hands it out: a descriptor on POSIX systems, a HANDLE
// on Windows. Both systems use -1 for "none" (INVALID_HANDLE_VALUE), so one value serves.
using NativeHandle = std::intptr_t;
inline constexpr NativeHandle NoHandle = -1;

} // namespace vrx
