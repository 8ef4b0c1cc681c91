#pragma once

#include "platform/Result.h"

#include <QByteArrayView>
#include <QString>

#include <functional>
#include <limits>
#include <memory>
#include <optional>

namespace vrx {

// What an answer's Content-Range says of the bytes it carries: "bytes First-Last/Total" on a
// 206, "bytes */Total" on a 416. -1 for each part it does not give, and for all of them when
// the header is missing or malformed.
struct ContentRange {
    qint64 First = -1;
    qint64 Last = -1;
    qint64 Total = -1;
};

// What one GET is told while it runs, always on the calling thread inside its wait.
struct HttpGetHandlers {
    // The answer's headers arrived; declaredSize is its Content-Length, -1 when none. Giving
    // false stops the transfer at once (StoppedByReceiver), before any of the body is read.
    std::function<bool(int status, qint64 declaredSize, const ContentRange &range)> Begin;
    // A piece of the body, for every answer (error answers carry bodies too). Giving false
    // stops the transfer at once; the receiver knows why.
    std::function<bool(QByteArrayView piece)> Data;
    // Body bytes received so far.
    std::function<void(qint64 received)> Progress;
    // Reading the body is over. Only after Begin.
    std::function<void()> End;
};

inline bool IsSuccessStatus(int status) {
    return status >= 200 && status <= 299;
}

struct HttpGetResult {
    int Status = 0; // the answer's status; 0 when no answer arrived
    // Failed when the exchange itself failed: no answer, a broken body, a body over the limit.
    // The reason is the network layer's message or says what was wrong.
    vrx::Status Exchange;
    bool StoppedByReceiver = false; // a Data handler gave false
    bool Stopped = false;           // the client was stopped (StopAll) before the answer ended
    qint64 DeclaredSize = -1;       // the answer's Content-Length; -1 when none
    qint64 BodySize = 0;
    // For a 206 answer to a range request: the offset its body starts at (Content-Range).
    qint64 RangeStart = -1;

    bool IsSuccessStatus() const { return vrx::IsSuccessStatus(Status); }
};

struct HttpGetRequest {
    QString Address;
    // A body longer than this ends the transfer with an error.
    qint64 BodyLimit = std::numeric_limits<qint64>::max();
    // >= 0: ask only for the bytes from this offset on (a Range request). The server may
    // still answer 200 with the whole body.
    qint64 RangeFrom = -1;
};

// A GET that was started without waiting for it. It goes on whenever the calling thread's
// event loop runs (inside another transfer's wait too), and its handlers are called there.
// Destroying it before it finished cancels it and closes its connection.
class PendingGet {
public:
    virtual ~PendingGet() = default;
    virtual bool IsFinished() const = 0;
    // Waits in a nested event loop, as Get does, until the transfer is over.
    virtual HttpGetResult Wait() = 0;
    // Called from the event loop once the transfer has run to its end by itself (not when it
    // is cancelled), so the caller can start the next one without waiting for this one.
    virtual void WhenFinished(std::function<void()> notify) = 0;
};

// Sends GET requests with the launcher's fixed headers (HTTP/1.1, no redirects followed,
// nothing cached, no cookies; through the system's proxy when one is set) and waits for each
// whole answer in a nested event loop, so the window stays responsive, handing the body on
// piece by piece so it is never held in memory as a whole.
class HttpClient {
public:
    virtual ~HttpClient() = default;
    virtual HttpGetResult Get(const HttpGetRequest &request, const HttpGetHandlers &handlers) = 0;
    // Starts a GET beside the others: up to a few run at once to the same host, each on a
    // connection of its own, so a far server's round trip is paid once for several files.
    virtual std::unique_ptr<PendingGet> Start(const HttpGetRequest &request,
                                              const HttpGetHandlers &handlers) = 0;
    // A transfer that receives nothing for this long fails like a dropped connection.
    virtual void SetStallTimeout(int seconds) = 0;
    // Ends every transfer on its way at once, and fails every one asked for from now on, as
    // cut off: the launcher is ending. What a transfer already handed on stays handed on.
    virtual void StopAll() = 0;
};

// The client the launcher uses.
std::unique_ptr<HttpClient> CreateHttpClient();

} // namespace vrx
