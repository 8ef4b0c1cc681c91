#include "net/CurlStallWatch.h"

namespace vrx {

CurlStallWatch::CurlStallWatch(int limitMs) : Limit(limitMs) {
    Timer.setSingleShot(true);
    Timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&Timer, &QTimer::timeout, &Timer, [this] { Check(); });
}

void CurlStallWatch::Start(std::function<void()> onStall) {
    OnStall = std::move(onStall);
    Stalled = false;
    LastArrival.start();
    SinceStart.start();
    Received.fill(0);
    CurrentBucket = 0;
    Timer.start(Limit);
}

void CurlStallWatch::Stop() {
    Timer.stop();
    OnStall = nullptr;
}

bool CurlStallWatch::Touch(qint64 bytes) {
    LastArrival.restart();
    if (!SinceStart.isValid()) {
        return true;
    }
    const qint64 bucket = SinceStart.elapsed() / BucketMs();
    if (bucket == CurrentBucket) {
        Received[size_t(bucket % Buckets)] += bytes;
        return true;
    }
    for (qint64 passed = CurrentBucket + 1; passed <= bucket && passed <= CurrentBucket + Buckets;
         ++passed) {
        Received[size_t(passed % Buckets)] = 0;
    }
    CurrentBucket = bucket;
    Received[size_t(bucket % Buckets)] += bytes;
    if (bucket < Buckets) {
        return true; // not one whole time-out yet
    }
    // The buckets cover at least seven eighths of the time-out; only that much is asked for.
    qint64 sum = 0;
    for (const qint64 count : Received) {
        sum += count;
    }
    return sum >= MinimumBytesPerSecond * (Buckets - 1) * BucketMs() / 1000;
}

QString CurlStallWatch::SlowReason() const {
    return QStringLiteral("fewer than %1 bytes a second received for %2 ms")
        .arg(MinimumBytesPerSecond)
        .arg(Limit);
}

void CurlStallWatch::Check() {
    const qint64 quiet = LastArrival.elapsed();
    if (quiet < Limit) {
        Timer.start(int(Limit - quiet));
        return;
    }
    Stalled = true;
    if (const std::function<void()> onStall = std::exchange(OnStall, nullptr)) {
        onStall();
    }
}

} // namespace vrx
