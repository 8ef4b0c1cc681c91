#pragma once

#include <QStringList>

namespace vrx::publish {

// keygen SECRET_KEY_FILE, sign SECRET_KEY_FILE FILE [--expires DAYS], verify PUBLIC_KEY FILE,
// renew SERVER_TREE --key SECRET_KEY_FILE [--expires DAYS]. Each takes the words after its
// name and gives the exit status; a misfit command line throws UsageError.
int KeyGenCommand(const QStringList &words);
int SignCommand(const QStringList &words);
int RenewCommand(const QStringList &words);
int VerifyCommand(const QStringList &words);

} // namespace vrx::publish
