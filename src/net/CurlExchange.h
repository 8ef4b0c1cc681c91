#pragma once

#include "net/CurlHeaderSection.h"
#include "net/HttpClient.h"

#include <curl/curl.h>

#include <exception>

namespace vrx {

class CurlStallWatch;
struct CurlRunEnd;

// One GET on its way through curl: turns curl's callbacks into the handlers' events and
// refuses what the answer must not be (an oversized body or header section, conflicting
// lengths). Everything runs inside the client's wait, on the calling thread.
class CurlExchange {
public:
    CurlExchange(const HttpGetRequest &request, const HttpGetHandlers &handlers,
                 CurlStallWatch &watch);

    // Points the handle's callbacks at this exchange.
    void Attach(CURL *easy);
    // The outcome once the run is over; curlError words a failure that curl reported.
    HttpGetResult Finish(const CurlRunEnd &end, const QString &curlError);

private:
    static size_t OnHeader(char *data, size_t size, size_t count, void *self);
    static size_t OnBody(char *data, size_t size, size_t count, void *self);
    static int OnConnected(void *self, char *, char *, int, int);

    // A C callback must not let an exception through curl: it is kept for the caller.
    template <typename Step> bool Guarded(Step step);
    bool TakeHeader(QByteArrayView line);
    bool TakeBody(QByteArrayView piece);
    // Tells the receiver the answer has begun; false when it wants none of the body.
    bool Begin(int status);
    bool Refuse(const QString &reason);

    const HttpGetRequest &Request;
    const HttpGetHandlers &Handlers;
    CurlStallWatch &Watch;
    CurlHeaderSection Section;
    HttpGetResult Result;
    bool Begun = false;
    Status Accepted; // failed once the answer is refused
    std::exception_ptr Thrown;
};

} // namespace vrx
