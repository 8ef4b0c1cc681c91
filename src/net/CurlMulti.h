#pragma once

#include <QTimer>

#include <curl/curl.h>

#include <functional>
#include <memory>
#include <unordered_map>

class QEventLoop;
class QSocketNotifier;

namespace vrx {

class CurlStallWatch;

// How a transfer run on the multi handle came to its end.
struct CurlRunEnd {
    enum class Kind {
        Done,        // curl finished it; Code says how
        Stalled,     // nothing arrived for the stall limit
        Interrupted, // the wait was ended from outside (the application quitting)
        Stopped,     // every transfer was stopped: the launcher is ending
    };
    Kind How = Kind::Done;
    CURLcode Code = CURLE_OK;
};

// libcurl's multi interface driven by the calling thread's Qt event loop: curl names the
// sockets and the time-out it waits for, socket notifiers and a precise timer hand the events
// back. The start-up sequence blocks on each transfer, yet the window must keep repainting and
// handling its commands, so a transfer waits in a nested event loop rather than blocking the
// thread. Every transfer runs on this one multi handle, whose connection cache keeps the
// connection to the update server open from one request to the next.
class CurlMulti {
public:
    CurlMulti();
    ~CurlMulti();

    CurlMulti(const CurlMulti &) = delete;
    CurlMulti &operator=(const CurlMulti &) = delete;

    // One transfer on the multi handle, from Begin until it is finished or cancelled.
    struct Waiter {
        CURL *Easy = nullptr;
        CurlStallWatch *Watch = nullptr;
        CurlRunEnd End;
        QEventLoop *Loop = nullptr; // while someone waits for it
        bool Finished = false;
        std::function<void()> WhenDone; // once it ended by itself, not when cancelled
    };

    // Runs the prepared transfer to its end; the watch ends it early once it runs out.
    CurlRunEnd Run(CURL *easy, CurlStallWatch &watch);

    // Starts the prepared transfer and returns at once: it goes on whenever this thread's
    // event loop runs, inside any other transfer's wait too. waiter must stay where it is
    // until the transfer is finished or cancelled.
    void Begin(CURL *easy, CurlStallWatch &watch, Waiter &waiter);
    // Waits in a nested event loop until the transfer has finished.
    void Wait(Waiter &waiter);
    // Ends an unfinished transfer and closes its connection, so nothing late arrives on it.
    void Cancel(Waiter &waiter);
    // Ends every unfinished transfer as stopped, and every one begun from now on at once.
    void StopAll();

private:
    struct SocketWatch {
        std::unique_ptr<QSocketNotifier> Read;
        std::unique_ptr<QSocketNotifier> Write;
    };

    static int OnSocket(CURL *easy, curl_socket_t socket, int what, void *self, void *);
    static int OnTimer(CURLM *multi, long timeoutMs, void *self);
    void WatchSocket(curl_socket_t socket, int what);
    void Act(curl_socket_t socket, int events);
    void CollectFinished();

    CURLM *Multi;
    QTimer Timer;
    // Never removed while curl runs its callbacks; transfers end from the event loop instead.
    void Finish(Waiter &waiter, CurlRunEnd::Kind how);

    // Kept per descriptor number for the whole run: curl opens and closes few sockets, and a
    // notifier is never deleted from inside its own signal.
    std::unordered_map<curl_socket_t, SocketWatch> Sockets;
    std::unordered_map<CURL *, Waiter *> Running;
    bool InsideCurl = false;
    bool Stopping = false;
};

} // namespace vrx
