#pragma once

#include <QStringList>

namespace vrx::publish {

// check SERVER_TREE [--key PUBLIC_KEY]: the words after the command's name; gives the exit
// status, 1 when any problem was found.
int CheckCommand(const QStringList &words);

} // namespace vrx::publish
