#include "update/LauncherSignatureCheck.h"

namespace vrx {

std::optional<QString> LauncherSignatureCheck::Verdict(qint64) {
    if (const std::optional<QString> reason = Reason()) {
        return QStringLiteral("Error: Launcher signature check failed. (") + *reason + u')';
    }
    return std::nullopt;
}

std::optional<QString> LauncherSignatureCheck::Reason() {
    if (const std::optional<QString> problem = UpdateKeyProblem(UpdateKey)) {
        return problem;
    }
    const std::variant<QByteArray, QString> fetched = FetchSignature();
    if (const QString *reason = std::get_if<QString>(&fetched)) {
        return QStringLiteral("signature not available: ") + *reason;
    }
    const QByteArray &signature = std::get<QByteArray>(fetched);
    if (const std::optional<QString> problem = Check.Verify(signature, UpdateKey)) {
        return problem;
    }
    Verified = signature;
    return std::nullopt;
}

} // namespace vrx
