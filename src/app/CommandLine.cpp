#include "app/CommandLine.h"

#include "platform/LinkRegistration.h"

#include <algorithm>

namespace vrx {

namespace {

const QString LinkScheme = QStringLiteral("vrx://");

bool IsLink(const QString &argument) {
    return argument.startsWith(LinkScheme);
}

// The address of a link: everything between the scheme and its last character, which is
// dropped whatever it is (normally the trailing slash).
QString LinkAddress(const QString &link) {
    const qsizetype length = link.size() - LinkScheme.size() - 1;
    return length > 0 ? link.mid(LinkScheme.size(), length) : QString();
}

// Text from a link must never add arguments of its own to the game's command line: no word
// of its own, and no word that reads as a switch or a console command ("+game", "+quit").
bool IsSafeAddress(const QString &address) {
    return !address.contains(u' ') && !address.contains(u'\t') && !address.contains(u'"') &&
           !address.startsWith(u'+') && !address.startsWith(u'-');
}

// Game consoles take a line feed as the end of a command, and other control characters are no
// better; a link that holds any is dropped as a whole rather than mended.
bool IsControl(QChar c) {
    return c.unicode() < 0x20 || c.unicode() == 0x7F;
}

bool HasControlCharacters(const QString &text) {
    return std::any_of(text.cbegin(), text.cend(), IsControl);
}

} // namespace

CommandLine ParseCommandLine(const QStringList &arguments) {
    CommandLine result;
    QStringList words;
    for (const QString &argument : arguments) {
        if (!argument.isEmpty()) {
            words << argument;
        }
    }

    for (qsizetype index = 0; index < words.size(); ++index) {
        const QString &a = words.at(index);
        const QString b = index + 1 < words.size() ? words.at(index + 1) : QString();

        if (IsLink(a)) {
            if (HasControlCharacters(a)) {
                result.RefusedLinks << a;
            }
            continue;
        }
        if (a == QLatin1String("+selfupd")) {
            result.SelfUpdated = true;
            continue;
        }
        if (a == QLatin1String("+verify")) {
            result.Verify = true;
            continue;
        }
        if (a == LinkSwitch) {
            // The system's own way of handing over a link: b is everything behind the switch,
            // whatever it holds. It reads as "+connect" and that link, except that b is never
            // passed on by itself, not even when it is no link at all, and nothing after it
            // counts: the switch always comes last.
            if (HasControlCharacters(b)) {
                result.RefusedLinks << b;
            }
            result.GameArgs += QStringLiteral(" +connect");
            if (IsLink(b) && !HasControlCharacters(b) && IsSafeAddress(LinkAddress(b))) {
                result.GameArgs += u' ' + LinkAddress(b);
            }
            break;
        }
        if (a == QLatin1String("+connect") && IsLink(b) && !HasControlCharacters(b) &&
            IsSafeAddress(LinkAddress(b))) {
            // The link itself comes up as the next argument and is dropped there.
            result.GameArgs += QStringLiteral(" +connect ") + LinkAddress(b);
            continue;
        }
        if (a == QLatin1String("+game")) {
            result.GameSwitchGiven = true;
        }
        result.GameArgs += u' ' + a;
    }
    return result;
}

QString RefusedLinkMessage(const QString &link) {
    // Written out, so the line neither breaks the log nor reaches a terminal as a command.
    QString shown;
    for (const QChar c : link) {
        shown += IsControl(c) ? QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'))
                              : QString(c);
    }
    return QStringLiteral("Error: Link refused, it holds control characters: ") + shown;
}

} // namespace vrx
