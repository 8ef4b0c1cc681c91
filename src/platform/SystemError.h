#pragma once

#include <QString>

namespace vrx {

// The system's own wording of an error code, as the log quotes it in parentheses.
QString SystemMessage(int error);

} // namespace vrx
