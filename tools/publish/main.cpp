// The publisher's tool: the signing key, signatures, releases made from two game folders and
// the pre-flight check of an update server's tree. Every command documents itself (--help).

#include "publish/CheckCommand.h"
#include "publish/Cli.h"
#include "publish/Help.h"
#include "publish/KeyCommands.h"
#include "publish/ReleaseCommand.h"
#include "publish/SealCommand.h"

#include "platform/ProcessSetup.h"

#include <QString>
#include <QStringList>

#include <exception>

namespace {

using namespace vrx::publish;

int Dispatch(const QString &command, const QStringList &words) {
    if (command == QLatin1String("keygen")) {
        return KeyGenCommand(words);
    }
    if (command == QLatin1String("sign")) {
        return SignCommand(words);
    }
    if (command == QLatin1String("verify")) {
        return VerifyCommand(words);
    }
    if (command == QLatin1String("renew")) {
        return RenewCommand(words);
    }
    if (command == QLatin1String("release")) {
        return ReleaseCommand(words);
    }
    if (command == QLatin1String("seal")) {
        return SealCommand(words);
    }
    return CheckCommand(words);
}

} // namespace

int main(int argc, char **argv) {
    // On Windows from the UTF-16 command line: folder names in any script arrive whole.
    QStringList words = vrx::ProgramArguments(argc, argv);
    if (words.isEmpty()) {
        return ShowUsage(QString(), QStringLiteral("no command given"));
    }
    const QString command = words.takeFirst();
    if (command == QLatin1String("--help") || command == QLatin1String("-h") ||
        command == QLatin1String("help")) {
        return ShowHelp(words.value(0));
    }
    if (command == QLatin1String("--version")) {
        PrintLine(QStringLiteral("vrx-publish " VRX_PUBLISH_VERSION));
        return ExitOk;
    }
    if (!IsCommand(command)) {
        return ShowUsage(QString(), QStringLiteral("unknown command %1").arg(command));
    }
    try {
        return Dispatch(command, words);
    } catch (const UsageError &error) {
        return ShowUsage(command, error.Message);
    } catch (const Failure &failure) {
        PrintError(failure.Message);
        return ExitFailed;
    } catch (const std::exception &error) {
        PrintError(QString::fromLocal8Bit(error.what()));
        return ExitFailed;
    }
}
