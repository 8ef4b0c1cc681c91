/*
 * Sorts a command's words into positional arguments, options and flags, and reports misuse by
 * throwing UsageError. ParseArgs checks only form and names; a command then passes its result to
 * RequirePositional and ParseNumberOption for counts and ranges.
 */
#include "publish/Cli.h"

#include "platform/ProcessSetup.h"

#include <QRegularExpression>

namespace vrx::publish {

void PrintError(const QString &text) {
    // Names in any script, whatever the system's code page (see WriteOutputLine).
    WriteErrorLine(QStringLiteral("vrx-publish: ") + text);
}

void PrintLine(const QString &text) {
    WriteOutputLine(text);
}

CommandArgs ParseArgs(const QStringList &words, const QStringList &knownOptions,
                      const QStringList &knownFlags, const QStringList &repeatable) {
    CommandArgs args;
    bool optionsEnded = false;
    for (qsizetype i = 0; i < words.size(); ++i) {
        const QString &word = words.at(i);
        if (optionsEnded || !word.startsWith(u'-') || word == QLatin1String("-")) {
            args.Positional << word;
            continue;
        }
        if (word == QLatin1String("--")) {
            optionsEnded = true;
            continue;
        }
        if (word == QLatin1String("--help") || word == QLatin1String("-h")) {
            args.Help = true;
            continue;
        }
        const qsizetype equals = word.indexOf(u'=');
        // For "--key=abc" equals is 5, so mid(2, 3) gives "key"; without "=" the length -1 takes
        // the rest of the word.
        const QString name = word.mid(2, equals < 0 ? -1 : equals - 2);
        const bool flag = knownFlags.contains(name);
        const bool many = repeatable.contains(name);
        // The prefix test matters because the cut above drops two characters regardless: "-xkey"
        // would otherwise pass as "key".
        if (!word.startsWith(QLatin1String("--")) ||
            (!flag && !many && !knownOptions.contains(name))) {
            throw UsageError(QStringLiteral("unknown option %1").arg(word));
        }
        if (args.Options.contains(name) && !many) {
            throw UsageError(QStringLiteral("--%1 given twice").arg(name));
        }
        if (flag) {
            if (equals >= 0) {
                throw UsageError(QStringLiteral("--%1 takes no value").arg(name));
            }
            // Has looks only for the name, so an empty value is enough to mark the flag as given.
            args.Options.insert(name, QString());
        } else if (equals >= 0) {
            args.Options.insert(name, word.mid(equals + 1));
        } else if (i + 1 < words.size()) {
            // The next word becomes the value even if it starts with a dash: "--key --help" sets
            // key to "--help". Advancing i keeps the loop from parsing that word again.
            args.Options.insert(name, words.at(++i));
        } else {
            throw UsageError(QStringLiteral("--%1 needs a value").arg(name));
        }
        if (many) {
            args.Lists[name] << args.Options.value(name);
        }
    }
    return args;
}

void RequirePositional(const CommandArgs &args, qsizetype count) {
    if (args.Positional.size() < count) {
        throw UsageError(QStringLiteral("missing arguments"));
    }
    if (args.Positional.size() > count) {
        throw UsageError(QStringLiteral("unexpected argument %1").arg(args.Positional.at(count)));
    }
}

qint64 ParseNumberOption(const CommandArgs &args, const QString &name, qint64 minimum,
                         qint64 maximum) {
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,12}$"));
    const QString text = args.Option(name);
    const qint64 value = text.toLongLong();
    // toLongLong gives 0 for text it cannot read and accepts a sign, so the pattern has to refuse
    // "" and "+5" even where 0 or 5 is in range. An option that was not given also reads as "" and
    // throws here, so a caller with an optional number must test Has first.
    if (!digits.match(text).hasMatch() || value < minimum || value > maximum) {
        throw UsageError(QStringLiteral("--%1 takes a whole number from %2 to %3, not \"%4\"")
                             .arg(name)
                             .arg(minimum)
                             .arg(maximum)
                             .arg(text));
    }
    return value;
}

} // namespace vrx::publish
