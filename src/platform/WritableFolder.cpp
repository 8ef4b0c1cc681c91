#include "platform/WritableFolder.h"

#include "platform/AtomicFile.h"
#include "platform/Folder.h"
#include "platform/SystemError.h"

namespace vrx {

Status CheckWritableFolder(const QString &folder) {
    int error = 0;
    Folder opened = Folder::Open(folder, &error);
    if (!opened.IsOpen()) {
        return Failure{SystemMessage(error)};
    }
    // A temporary file is what every write in the folder begins with; it is anonymous where
    // the system allows, and otherwise named as leftovers are, for the next start to sweep.
    AtomicFile probe(std::move(opened), QByteArrayLiteral("vrxupdate.xml"));
    Status made = probe.Open();
    probe.Discard();
    return made;
}

} // namespace vrx
