#pragma once

#include <QChar>
#include <QString>

namespace vrx {

// Separator of the paths the launcher builds by concatenation.
#ifdef Q_OS_WIN
inline constexpr QChar PathDelim = u'\\';
#else
inline constexpr QChar PathDelim = u'/';
#endif

// Appends the delimiter unless the text already ends with one.
inline QString IncludeTrailingDelim(const QString &path) {
    return path.endsWith(PathDelim) ? path : path + PathDelim;
}

} // namespace vrx
