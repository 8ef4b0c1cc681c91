// The launcher's own arguments and the update hosts: any input is read without harm; the game
// gets no control character from a link; a restarted launcher, handed the words of GameArgs,
// arrives at the same GameArgs. The Windows command line: the words a line is quoted from
// split back out of it, and whatever a link behind +link holds, it stays one word. Input: the
// arguments, NUL-separated; the last one doubles as a host setting; the whole input, NULs
// dropped, is also a link pasted into a command line.
#include "FuzzInput.h"

#include "app/CommandLine.h"
#include "core/GameArgs.h"
#include "net/HostAddress.h"
#include "platform/LinkRegistration.h"
#include "platform/WindowsCommandLine.h"

#include <algorithm>

using namespace vrx;

namespace {

QString Collapsed(const QString &gameArgs) {
    const QStringList words = GameArgWords(gameArgs);
    return words.isEmpty() ? QString() : u' ' + words.join(u' ');
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    QStringList arguments;
    bool blanks = false;
    for (const QByteArray &part : input.split('\0')) {
        arguments << QString::fromUtf8(part);
        blanks = blanks || part.contains(' ');
    }

    const auto hasControl = [](const QString &text) {
        return std::any_of(text.begin(), text.end(),
                           [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7F; });
    };
    const CommandLine first = ParseCommandLine(arguments);
    // When only links hold control characters, none may reach the game.
    const bool onlyLinksHaveThem =
        std::none_of(arguments.begin(), arguments.end(), [&](const QString &argument) {
            return !argument.startsWith(QLatin1String("vrx://")) && hasControl(argument);
        });
    if (onlyLinksHaveThem && hasControl(first.GameArgs)) {
        fuzz::Finding("a link with a control character reached the game");
    }
    // Quoted blanks cannot survive the restart, and neither can a word that reads as a link or
    // as the restart switch once it stands alone; everything else must.
    const QStringList words = GameArgWords(first.GameArgs);
    const bool restartable =
        !blanks && std::none_of(words.begin(), words.end(), [](const QString &word) {
            return word.startsWith(QLatin1String("vrx://")) || word == QLatin1String("+selfupd");
        });
    if (restartable) {
        const CommandLine restarted =
            ParseCommandLine(GameArgWords(first.GameArgs) << QStringLiteral("+selfupd"));
        if (restarted.GameArgs != Collapsed(first.GameArgs) || !restarted.SelfUpdated ||
            restarted.GameSwitchGiven != first.GameSwitchGiven) {
            fuzz::Finding("the restarted launcher's arguments differ");
        }
    }

    const QString program = QStringLiteral("C:\\Games\\100% VRX\\Launcher.exe");
    if (CommandLineWords(WindowsCommandLine(program, arguments)) != arguments) {
        fuzz::Finding("a quoted command line splits into other words");
    }
    QString link = QString::fromUtf8(QByteArray(input).replace('\0', ""));
    const QStringList pasted =
        CommandLineWords(u'"' + program + QStringLiteral("\" +link ") + link, LinkSwitch);
    while (!link.isEmpty() && (link.front() == u' ' || link.front() == u'\t')) {
        link.remove(0, 1);
    }
    if (pasted != QStringList{QString(LinkSwitch), link}) {
        fuzz::Finding("a link pasted behind +link did not stay one word");
    }

    if (const auto host = ParseHostAddress(arguments.constLast())) {
        if (host->Host.isEmpty() || host->Port < 1 || host->Port > 65535) {
            fuzz::Finding("an unusable host was accepted");
        }
    }
    return 0;
}
