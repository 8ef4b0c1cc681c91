#pragma once

#include <QString>

namespace vrx {

// What the work below the window tells the player while it runs: lines for the message log,
// the progress of one transfer, and that a step failed while the work goes on without it. The
// work returns what it came to; the app layer alone decides from that what the window does.
class Report {
public:
    virtual ~Report() = default;

    virtual void LogLine(const QString &line) = 0;
    // A step failed and its lines are logged; what is left of the work still runs.
    virtual void StepFailed() = 0;

    // One transfer: the size it declares (0 when none), then the bytes received so far.
    virtual void TransferStarted(qint64 size) = 0;
    virtual void TransferAdvanced(qint64 received) = 0;
    virtual void TransferEnded() = 0;
};

} // namespace vrx
