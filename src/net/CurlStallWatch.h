#pragma once

#include <QElapsedTimer>
#include <QTimer>

#include <QString>

#include <array>
#include <functional>

namespace vrx {

// Gives up on a transfer that has received nothing for a while. Every byte that arrives moves
// the deadline; re-arming a timer for each piece of a fast transfer would cost more than the
// piece, so a piece only notes the time and the timer, when it fires, looks whether the
// deadline has really passed or moved on. The timer is precise: coarse timers may fire 5%
// early, and the limit is a promise to the player.
class CurlStallWatch {
public:
    explicit CurlStallWatch(int limitMs);

    // Starts the clock; onStall runs once, from the event loop, when it runs out.
    void Start(std::function<void()> onStall);
    void Stop();
    // Something arrived: the deadline moves on.
    void Touch() { LastArrival.restart(); }
    // Bytes arrived. False when, over the last stall time-out, fewer arrived than the
    // minimum rate asks for: a server that drips a byte now and then never lets the deadline
    // pass, and is stopped as one that stalls. Checked once per eighth of the time-out.
    bool Touch(qint64 bytes);
    QString SlowReason() const;

    // Below any real connection the game's players use (a mobile link without 3G still moves
    // several KiB a second), yet enough that holding a launcher costs a server real traffic.
    static constexpr qint64 MinimumBytesPerSecond = 1024;

    bool HasStalled() const { return Stalled; }
    int LimitMs() const { return Limit; }

private:
    void Check();
    qint64 BucketMs() const { return qMax(1, Limit / int(Buckets)); }

    static constexpr qsizetype Buckets = 8;

    const int Limit;
    QElapsedTimer LastArrival;
    QTimer Timer;
    std::function<void()> OnStall;
    bool Stalled = false;
    QElapsedTimer SinceStart;
    std::array<qint64, Buckets> Received{};
    qint64 CurrentBucket = 0;
};

} // namespace vrx
