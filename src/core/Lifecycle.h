#pragma once

#include <functional>

namespace vrx {

// Decides when an end request takes effect. Quitting Qt's loop would also end every
// nested loop, including the one a waiting transfer runs, so a request made while the
// start-up sequence runs is only remembered and carried out once the sequence returns.
class Lifecycle {
public:
    using QuitFunction = std::function<void()>;

    explicit Lifecycle(QuitFunction quit) : Quit(std::move(quit)) {}

    void BeginStartup() { Starting = true; }

    // Returns true when an end was requested meanwhile; the caller then ends at once.
    bool EndStartup() {
        Starting = false;
        return EndRequested;
    }

    // Work the player asks for once the sequence has returned (a verify) holds an end back in
    // the same way, and carries it out when it is over.
    void BeginWork() { Starting = true; }
    void EndWork() {
        Starting = false;
        if (EndRequested && Quit) {
            Quit();
        }
    }

    bool IsStarting() const { return Starting; }
    bool IsEndRequested() const { return EndRequested; }

    void RequestEnd() {
        const bool first = !EndRequested;
        EndRequested = true;
        if (!Starting && first && Quit) {
            Quit();
        }
    }

private:
    QuitFunction Quit;
    bool Starting = false;
    bool EndRequested = false;
};

} // namespace vrx
