#pragma once

#include <QStringList>

namespace vrx::publish {

// seal SERVER_TREE --key SECRET_KEY_FILE [--expires DAYS]: the words after the command's name;
// gives the exit status.
int SealCommand(const QStringList &words);

} // namespace vrx::publish
