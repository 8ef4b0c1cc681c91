#pragma once

#include <QString>

namespace vrx {

// The system's own wording of an error code, as the log quotes it in parentheses.
QString SystemMessage(int error);

// Outcomes the layers above report in the system's own numbering, so the log shows them as it
// shows any other code of this system.
namespace SystemCode {
extern const int AlreadyExists; // a name that must be new is taken
extern const int Busy;          // the folder itself cannot be moved
extern const int IsFolder;      // a file was asked for, a folder is there
extern const int BadHandle;     // nothing open to act on
} // namespace SystemCode

} // namespace vrx
