#include "platform/ProcessSetup.h"

#include "platform/PathDelim.h"

namespace vrx {

QString ExecutableFolder() {
    const QString path = ExecutablePath();
    const qsizetype cut = LastDelimAt(path);
    return cut < 0 ? QString() : path.left(cut + 1);
}

} // namespace vrx
