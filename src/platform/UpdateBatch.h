#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace vrx {

// Text of the Windows hand-off script "update.bat": waits for the old launcher to end,
// swaps in "Launcher.exe_" and starts it with the given words followed by "+selfupd".
// Plain text, so it is built and tested everywhere, though only Windows runs it.
QByteArray UpdateBatchText(const QString &appDir, const QStringList &words);

} // namespace vrx
