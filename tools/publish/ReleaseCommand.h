#pragma once

#include <QStringList>

namespace vrx::publish {

// release OLD_TREE NEW_TREE --into SERVER_TREE --key SECRET_KEY_FILE [--ver N]
// [--expires DAYS]: the words after the command's name; gives the exit status.
int ReleaseCommand(const QStringList &words);

} // namespace vrx::publish
