/*
 * Runs one check of a server tree and turns its count of problems into the exit status; the
 * summary is printed only when there are none.
 */
#include "publish/CheckCommand.h"

#include "publish/Cli.h"
#include "publish/Help.h"
#include "publish/ServerCheck.h"
#include "trust/Signature.h"

namespace vrx::publish {

int CheckCommand(const QStringList &words) {
    const CommandArgs args = ParseArgs(words, {QStringLiteral("key")});
    if (args.Help) {
        return ShowHelp(QStringLiteral("check"));
    }
    RequirePositional(args, 1);
    const QString publicKey = args.Option(QStringLiteral("key")).trimmed();
    // An explicit "--key=" still goes through Decode, while leaving the option out skips it and
    // hands ServerCheck an empty string.
    if (args.Has(QStringLiteral("key"))) {
        if (const Result<PublicKey> key = PublicKey::Decode(publicKey); !key) {
            throw UsageError(QStringLiteral("--key takes the base64 public key keygen printed (%1)")
                                 .arg(key.Error()));
        }
    }
    ServerCheck check(args.Positional.at(0), publicKey);
    check.Run();
    if (check.Problems() > 0) {
        PrintError(QStringLiteral("check: %1 problem(s)").arg(check.Problems()));
        return ExitFailed;
    }
    PrintLine(check.Summary());
    return ExitOk;
}

} // namespace vrx::publish
