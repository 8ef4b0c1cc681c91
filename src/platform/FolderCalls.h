#pragma once

// Inside the platform layer only: what each half of Folder (FolderPosix.cpp, FolderWin.cpp)
// gives the parts written once (Folder.cpp).

#include "platform/NativeHandle.h"

namespace vrx::folders {

void CloseHandle(NativeHandle handle);

} // namespace vrx::folders
