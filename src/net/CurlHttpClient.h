#pragma once

#include "net/CurlEasy.h"
#include "net/CurlMulti.h"
#include "net/HttpClient.h"

namespace vrx {

// The launcher's HTTP client on libcurl. Requests run one after the other on one reused easy
// handle over the multi handle's cached connection; a request made while another one waits
// (from a command the window handled meanwhile) gets a handle of its own; the requests
// started beside the others take theirs from a pool.
class CurlHttpClient : public HttpClient {
public:
    HttpGetResult Get(const HttpGetRequest &request, const HttpGetHandlers &handlers) override;
    std::unique_ptr<PendingGet> Start(const HttpGetRequest &request,
                                      const HttpGetHandlers &handlers) override;
    void SetStallTimeout(int seconds) override;
    void StopAll() override { Multi.StopAll(); }

private:
    CurlMulti Multi;
    CurlEasy Easy;
    CurlEasyPool Spare;
    bool EasyInUse = false;
    int StallMs = 30 * 1000;
};

} // namespace vrx
