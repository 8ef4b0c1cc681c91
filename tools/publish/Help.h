#pragma once

#include <QString>

namespace vrx::publish {

bool IsCommand(const QString &name);

// The description of one command, or of the tool with an empty name, on standard output.
// Gives exit status 0.
int ShowHelp(const QString &command);

// The problem and the command's usage lines on standard error. Gives exit status 2.
int ShowUsage(const QString &command, const QString &problem);

} // namespace vrx::publish
