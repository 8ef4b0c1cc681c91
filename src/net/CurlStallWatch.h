#pragma once

#include <QElapsedTimer>
#include <QTimer>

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

    bool HasStalled() const { return Stalled; }
    int LimitMs() const { return Limit; }

private:
    void Check();

    const int Limit;
    QElapsedTimer LastArrival;
    QTimer Timer;
    std::function<void()> OnStall;
    bool Stalled = false;
};

} // namespace vrx
