#pragma once

namespace vrx {

// The player's Exit while the start-up sequence still works. The work looks at it between its
// steps and ends where it is: what is on the disk stays as a kill at that moment would leave it,
// partial files included, so the next start resumes. The transfers do not look; whoever asks
// for the stop ends them too.
class WorkStop {
public:
    void Request() { Requested = true; }
    bool IsRequested() const { return Requested; }

private:
    bool Requested = false;
};

} // namespace vrx
