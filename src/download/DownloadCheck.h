#pragma once

#include "platform/Result.h"

#include <QByteArrayView>
#include <QString>

namespace vrx {

// One rule that a downloaded body must pass before it may take its target's place. A check
// sees the body as it streams, may stop it at once, and says in one log line why it failed.
class DownloadCheck {
public:
    virtual ~DownloadCheck() = default;

    // The answer's declared size; -1 when it declares none.
    virtual void Begin(qint64 declaredSize) { (void)declaredSize; }
    // False when the body already broke the rule: the transfer stops at once.
    virtual bool Feed(QByteArrayView piece) {
        (void)piece;
        return true;
    }
    // Once the body has ended: fails with the log line that says why.
    virtual Status Verdict(qint64 bodySize) = 0;
};

} // namespace vrx
