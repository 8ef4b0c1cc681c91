#include "net/CurlHttpClient.h"

#include "net/CurlExchange.h"
#include "net/CurlStallWatch.h"

#include <limits>
#include <optional>

namespace vrx {

HttpGetResult CurlHttpClient::Get(const HttpGetRequest &request, const HttpGetHandlers &handlers) {
    std::optional<CurlEasy> ownHandle;
    CurlEasy &easy = EasyInUse ? ownHandle.emplace() : Easy;
    const bool shared = !ownHandle;
    EasyInUse = EasyInUse || shared;
    CurlStallWatch watch(StallMs);
    CurlExchange exchange(request, handlers, watch);
    easy.Aim(request);
    exchange.Attach(easy.Handle());
    const CurlRunEnd end = Multi.Run(easy.Handle(), watch);
    if (shared) {
        EasyInUse = false;
    }
    return exchange.Finish(end, easy.ErrorText(end.Code));
}

void CurlHttpClient::SetStallTimeout(int seconds) {
    if (seconds > 0) {
        StallMs = int(qMin<qint64>(qint64(seconds) * 1000, std::numeric_limits<int>::max()));
    }
}

std::unique_ptr<HttpClient> CreateHttpClient() {
    return std::make_unique<CurlHttpClient>();
}

} // namespace vrx
