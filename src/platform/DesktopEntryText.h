#pragma once

#include <QByteArray>
#include <QString>

// The text formats of the freedesktop.org desktop integration: desktop entries and the
// user's mimeapps.list.
namespace vrx {

// A value of type string: backslashes escaped. Control characters cannot be written at all;
// callers refuse such text first (see CanBeWrittenInEntry).
QString DesktopString(const QString &text);

// One word of an Exec key, quoted only where the desktop entry rules ask for it (a blank or
// another reserved character). Unquoted words are what the simplest launchers, which split
// the line on blanks, understand too. A percent sign is doubled, so it is never a field code.
// The result still needs DesktopString for the file.
QString DesktopExecWord(const QString &word);

// False for text that holds control characters or bytes that were not UTF-8.
bool CanBeWrittenInEntry(const QString &text);

// The raw value of a key in the [Desktop Entry] group; empty when there is none.
QByteArray DesktopEntryValue(const QByteArray &entry, const QByteArray &key);

// The list with desktopId as the default application of mimeType, as `xdg-mime default` would
// record it: the type's line in [Default Applications] is replaced, or added at the end of
// that group, or the group is added at the end; every other line stays as it was. Gives the
// list unchanged when desktopId is already the type's first choice.
QByteArray WithDefaultApplication(const QByteArray &mimeAppsList, const QByteArray &mimeType,
                                  const QByteArray &desktopId);

} // namespace vrx
