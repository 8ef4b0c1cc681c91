#pragma once

#include <QString>
#include <QStringList>

namespace vrx {

// A Windows program receives one command line and splits it itself, nearly always by the
// rules of CommandLineToArgvW (the C runtime's). These build a line that those rules split
// back into exactly the words given, and split a line by them. Plain text, so it is built and
// tested everywhere.

// One argument: as it is when it needs nothing (no blank, tab, line break or double quote,
// and not empty), so a game that splits its line more simply still reads its switches; in
// double quotes otherwise, a quote inside written as \" and the backslashes in front of any
// quote (the closing one included) doubled.
QString QuotedArgument(const QString &word);

// The program's path comes first, always in quotes: the rules read it up to the next quote,
// without escapes, and a path holds no quote.
QString WindowsCommandLine(const QString &program, const QStringList &arguments);

// The words of a command line after the program's name, as CommandLineToArgvW splits them:
// blanks and tabs outside quotes separate; 2n backslashes before a quote are n backslashes
// and the quote opens or closes a quoted stretch, 2n+1 are n and a plain quote; backslashes
// anywhere else are plain; "" inside a quoted stretch is one plain quote that also ends the
// stretch; "" alone is an empty word.
//
// restSwitch, when given, is a word that ends the splitting: met bare (no quote in it, a blank
// or the line's end behind it), it is a word of its own, and everything after it and the
// blanks behind it is one more word exactly as it stands, quotes and blanks included (it may
// be empty). A text the system pastes into a command line unescaped, as the shell does with a
// link, thus arrives whole and cannot become several words.
QStringList CommandLineWords(const QString &line, QLatin1String restSwitch = {});

} // namespace vrx
