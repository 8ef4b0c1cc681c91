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
extern const int AccessDenied;  // this process may not change the entry
extern const int NotFolder;     // a folder was asked for, something else is there
extern const int TooManyLinks;  // a link that may not be followed, or more than the system takes
extern const int NameTooLong;   // a path deeper or longer than the system takes
extern const int CrossesMount;  // the entry lies on another mount or volume
extern const int Invalid;       // the entry is not the kind of file asked for
extern const int EndOfFile;     // a file ended before the bytes it should hold
} // namespace SystemCode

} // namespace vrx
