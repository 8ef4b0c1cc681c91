#pragma once

#include <QString>
#include <QStringList>

namespace vrx {

// A Windows program receives one command line and splits it itself, nearly always by the
// rules of CommandLineToArgvW (the C runtime's). These build a line that those rules split
// back into exactly the words given. Plain text, so it is built and tested everywhere.

// One argument: as it is when it needs nothing (no blank, tab, line break or double quote,
// and not empty), so a game that splits its line more simply still reads its switches; in
// double quotes otherwise, a quote inside written as \" and the backslashes in front of any
// quote (the closing one included) doubled.
QString QuotedArgument(const QString &word);

// The program's path comes first, always in quotes: the rules read it up to the next quote,
// without escapes, and a path holds no quote.
QString WindowsCommandLine(const QString &program, const QStringList &arguments);

} // namespace vrx
