#pragma once

#include "platform/Folder.h"

#include <QString>

namespace vrx {

// What lies at a path, by the rule for names (NativeName): the folder that holds it is opened
// and the last part looked up inside it, a link there followed unless followLink is false. A
// path that ends with the delimiter names the folder itself.
EntryInfo LookupPath(const QString &path, bool followLink = true);

// Removes the file at the path (a link itself, never its target); 0 or the system's code.
int RemoveFileAt(const QString &path);

} // namespace vrx
