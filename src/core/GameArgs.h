#pragma once

#include <QString>
#include <QStringList>

namespace vrx {

// The words of GameArgs, as the game and a restarted launcher receive them one by one.
inline QStringList GameArgWords(const QString &gameArgs) {
    return gameArgs.split(u' ', Qt::SkipEmptyParts);
}

} // namespace vrx
