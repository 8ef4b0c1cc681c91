#pragma once

#include <QString>

#include <curl/curl.h>

#include <memory>
#include <vector>

namespace vrx {

struct HttpGetRequest;

// One curl easy handle set up for the launcher's requests: HTTP/1.1 GET with the fixed headers
// the update servers have always seen, no redirects followed, no cookies, no credentials, no
// content coding. Proxies come from the environment (http_proxy, no_proxy) as curl reads it.
// The handle is reused from request to request, so its options are set once.
class CurlEasy {
public:
    CurlEasy();
    ~CurlEasy();

    CurlEasy(const CurlEasy &) = delete;
    CurlEasy &operator=(const CurlEasy &) = delete;

    CURL *Handle() const { return Easy; }

    // Aims the handle at the request's address, with a Range header when it asks for one.
    void Aim(const HttpGetRequest &request);
    // Why the last transfer failed: curl's words for the code, with its detail when it has one.
    QString ErrorText(CURLcode code) const;

private:
    CURL *Easy;
    curl_slist *Headers = nullptr;
    char Detail[CURL_ERROR_SIZE] = {};
};

// Handles kept for the next request started beside the others: each one's set-up and receive
// buffer are made once rather than once a file. A request sets its address, range and
// callbacks anew, so nothing of the last one carries over.
class CurlEasyPool {
public:
    std::unique_ptr<CurlEasy> Take();
    // Only a handle that no multi handle holds any more.
    void GiveBack(std::unique_ptr<CurlEasy> easy);

private:
    // As many as run and wait at once; more would only hold receive buffers.
    static constexpr size_t Kept = 16;
    std::vector<std::unique_ptr<CurlEasy>> Spare;
};

} // namespace vrx
