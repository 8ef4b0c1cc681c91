#include "net/CurlHttpClient.h"

#include "net/CurlExchange.h"
#include "net/CurlStallWatch.h"

#include <limits>
#include <optional>

namespace vrx {

namespace {

// One request started beside the others. Everything curl's callbacks reach lives here, at a
// fixed place, until the transfer is over or cancelled.
class CurlPendingGet : public PendingGet {
public:
    CurlPendingGet(CurlMulti &multi, CurlEasyPool &pool, const HttpGetRequest &request,
                   const HttpGetHandlers &handlers, int stallMs)
        : Multi(multi), Pool(pool), Request(request), Handlers(handlers), Easy(pool.Take()),
          Watch(stallMs), Exchange(Request, Handlers, Watch) {
        Easy->Aim(Request);
        Exchange.Attach(Easy->Handle());
        Multi.Begin(Easy->Handle(), Watch, Waiter);
    }
    ~CurlPendingGet() override {
        Multi.Cancel(Waiter);
        if (Waiter.Finished) { // out of the multi handle: free for the next request
            Pool.GiveBack(std::move(Easy));
        }
    }

    bool IsFinished() const override { return Waiter.Finished; }
    void WhenFinished(std::function<void()> notify) override {
        Waiter.WhenDone = std::move(notify);
    }
    HttpGetResult Wait() override {
        Multi.Wait(Waiter);
        return Exchange.Finish(Waiter.End, Easy->ErrorText(Waiter.End.Code));
    }

private:
    CurlMulti &Multi;
    CurlEasyPool &Pool;
    const HttpGetRequest Request;
    const HttpGetHandlers Handlers;
    std::unique_ptr<CurlEasy> Easy;
    CurlStallWatch Watch;
    CurlExchange Exchange;
    CurlMulti::Waiter Waiter;
};

} // namespace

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

std::unique_ptr<PendingGet> CurlHttpClient::Start(const HttpGetRequest &request,
                                                  const HttpGetHandlers &handlers) {
    return std::make_unique<CurlPendingGet>(Multi, Spare, request, handlers, StallMs);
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
