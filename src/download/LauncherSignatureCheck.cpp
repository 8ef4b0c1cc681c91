/*
 * Verifies the hash that Feed built up against a detached signature, fetched only once the body's
 * verdict is asked for.
 */
#include "download/LauncherSignatureCheck.h"

namespace vrx {

Status LauncherSignatureCheck::Verdict(qint64) {
    if (const Status checked = Check(); !checked) {
        return Failure{QStringLiteral("Error: Launcher signature check failed. (") +
                       checked.Error() + u')'};
    }
    return {};
}

Status LauncherSignatureCheck::Check() {
    if (!Key) {
        return Failure{Key.Error()};
    }
    const Result<QByteArray> fetched = FetchSignature();
    if (!fetched) {
        return Failure{QStringLiteral("signature not available: ") + fetched.Error()};
    }
    if (const Status verified = Hash.Verify(*fetched, *Key); !verified) {
        return verified;
    }
    // Stored only after verification, so a failed check leaves Signature() empty.
    Verified = *fetched;
    return {};
}

} // namespace vrx
