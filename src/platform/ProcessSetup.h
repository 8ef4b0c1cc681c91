#pragma once

namespace vrx {

// After a self-update the launcher writes to the output its predecessor was given, which may
// be gone by then; losing those lines must not end the launcher.
void IgnoreBrokenPipes();

} // namespace vrx
