#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <stdexcept>

namespace vrx::publish {

constexpr int ExitOk = 0;
constexpr int ExitFailed = 1;
constexpr int ExitUsage = 2;

// Ends a command with exit status 1. Thrown where the problem is found, so that a release
// stops before it writes anything that depends on the failed step.
class Failure : public std::runtime_error {
public:
    explicit Failure(const QString &message)
        : std::runtime_error(message.toStdString()), Message(message) {}
    QString Message;
};

// A command line the command cannot use: exit status 2 and the command's usage.
class UsageError : public std::runtime_error {
public:
    explicit UsageError(const QString &message)
        : std::runtime_error(message.toStdString()), Message(message) {}
    QString Message;
};

// "vrx-publish: <text>" on standard error.
void PrintError(const QString &text);
// One line on standard output.
void PrintLine(const QString &text);

// The words after the command: positional arguments, options ("--name value" or
// "--name=value") and flags ("--name") anywhere among them; "--" ends the options, so a path
// may start with "--".
struct CommandArgs {
    QStringList Positional;
    QHash<QString, QString> Options;   // a repeatable option: its last value
    QHash<QString, QStringList> Lists; // a repeatable option: every value, in order
    bool Help = false;

    QString Option(const QString &name) const { return Options.value(name); }
    bool Has(const QString &name) const { return Options.contains(name); }
};

// Throws UsageError for an unknown option, one without its value, a flag with one, or either
// given twice; a `repeatable` option may be given any number of times.
CommandArgs ParseArgs(const QStringList &words, const QStringList &knownOptions,
                      const QStringList &knownFlags = {}, const QStringList &repeatable = {});

// Throws UsageError unless the command got exactly `count` positional arguments.
void RequirePositional(const CommandArgs &args, qsizetype count);

// A whole decimal number within [minimum, maximum]; throws UsageError naming the option.
qint64 ParseNumberOption(const CommandArgs &args, const QString &name, qint64 minimum,
                         qint64 maximum);

} // namespace vrx::publish
