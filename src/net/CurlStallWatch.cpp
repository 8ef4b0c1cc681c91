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
    Timer.start(Limit);
}

void CurlStallWatch::Stop() {
    Timer.stop();
    OnStall = nullptr;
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
