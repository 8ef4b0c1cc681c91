#pragma once

#include <QChar>
#include <QString>

#include <algorithm>

namespace vrx {

// Separator of the paths the launcher builds by concatenation.
#ifdef Q_OS_WIN
inline constexpr QChar PathDelim = u'\\';
#else
inline constexpr QChar PathDelim = u'/';
#endif

// Where the last folder of a path ends, or -1: Windows takes either slash as a delimiter.
inline qsizetype LastDelimAt(const QString &path) {
#ifdef Q_OS_WIN
    return std::max(path.lastIndexOf(u'\\'), path.lastIndexOf(u'/'));
#else
    return path.lastIndexOf(PathDelim);
#endif
}

// Appends the delimiter unless the text already ends with one (either slash, on Windows).
inline QString IncludeTrailingDelim(const QString &path) {
    const qsizetype last = path.size() - 1;
    return last >= 0 && LastDelimAt(path) == last ? path : path + PathDelim;
}

} // namespace vrx
