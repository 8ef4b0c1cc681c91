#include "app/CommandLine.h"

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

// Text from a link must never add arguments of its own to the game's command line.
bool IsSafeAddress(const QString &address) {
    return !address.contains(u' ') && !address.contains(u'\t') && !address.contains(u'"');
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
            continue;
        }
        if (a == QLatin1String("+selfupd")) {
            result.SelfUpdated = true;
            continue;
        }
        if (a == QLatin1String("+connect") && IsLink(b) && IsSafeAddress(LinkAddress(b))) {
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

} // namespace vrx
