#include "platform/ScratchFolder.h"

#include <QDir>

namespace vrx {

ScratchFolder::ScratchFolder()
    : Opened(std::make_shared<const Folder>(Dir.isValid() ? Folder::Open(Dir.path(), &OpenError)
                                                          : Folder())) {}

QString ScratchFolder::Path() const {
    return QDir::toNativeSeparators(Dir.path());
}

} // namespace vrx
