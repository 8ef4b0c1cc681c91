#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace vrx {

// Text of the Windows hand-off script "update.bat": waits until the old launcher can be
// replaced, moves "Launcher.exe_" over it, starts it with the given words followed by
// "+selfupd", and removes itself.
// Plain text, so it is built and tested everywhere, though only Windows runs it.
QByteArray UpdateBatchText(const QString &appDir, const QStringList &words);

} // namespace vrx
