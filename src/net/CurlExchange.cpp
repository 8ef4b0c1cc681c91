#include "net/CurlExchange.h"

#include "net/CurlMulti.h"
#include "net/CurlStallWatch.h"

namespace vrx {

CurlExchange::CurlExchange(const HttpGetRequest &request, const HttpGetHandlers &handlers,
                           CurlStallWatch &watch)
    : Request(request), Handlers(handlers), Watch(watch) {}

void CurlExchange::Attach(CURL *easy) {
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &CurlExchange::OnHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &CurlExchange::OnBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(easy, CURLOPT_PREREQFUNCTION, &CurlExchange::OnConnected);
    curl_easy_setopt(easy, CURLOPT_PREREQDATA, this);
}

size_t CurlExchange::OnHeader(char *data, size_t size, size_t count, void *self) {
    auto &exchange = *static_cast<CurlExchange *>(self);
    const QByteArrayView line(data, qsizetype(size * count));
    return exchange.Guarded([&] { return exchange.TakeHeader(line); }) ? size * count : 0;
}

size_t CurlExchange::OnBody(char *data, size_t size, size_t count, void *self) {
    auto &exchange = *static_cast<CurlExchange *>(self);
    const QByteArrayView piece(data, qsizetype(size * count));
    return exchange.Guarded([&] { return exchange.TakeBody(piece); }) ? size * count : 0;
}

// The stall clock counts from the moment the connection stands; how long it took to get one
// is the same clock's business up to then.
int CurlExchange::OnConnected(void *self, char *, char *, int, int) {
    static_cast<CurlExchange *>(self)->Watch.Touch();
    return CURL_PREREQFUNC_OK;
}

namespace {

// A transfer that stalls and one that drips fail alike.
QString TimedOut(const QString &how) {
    return QString::fromUtf8(curl_easy_strerror(CURLE_OPERATION_TIMEDOUT)) + QStringLiteral(": ") +
           how;
}

} // namespace

template <typename Step> bool CurlExchange::Guarded(Step step) {
    try {
        return step();
    } catch (...) {
        Thrown = std::current_exception();
        return false;
    }
}

bool CurlExchange::TakeHeader(QByteArrayView line) {
    if (!Watch.Touch(line.size())) {
        return Refuse(TimedOut(Watch.SlowReason()));
    }
    if (Begun) {
        return true; // trailers after a chunked body: the answer was judged by its headers
    }
    if (const Status added = Section.Add(line); !added) {
        return Refuse(added.Error());
    }
    if (!Section.IsComplete() || Section.IsInterim()) {
        return true;
    }
    if (!Begin(Section.StatusCode())) {
        return false;
    }
    // A declared length only ever lowers the limit; what receivers make of it is bounded by
    // the bytes that arrive, never by the number.
    if (Result.DeclaredSize > Request.BodyLimit) {
        return Refuse(QStringLiteral("The answer is larger than %1 bytes").arg(Request.BodyLimit));
    }
    return true;
}

bool CurlExchange::TakeBody(QByteArrayView piece) {
    if (!Watch.Touch(piece.size())) {
        return Refuse(TimedOut(Watch.SlowReason()));
    }
    if (!Begun && !Begin(Section.StatusCode())) { // an answer without a closing blank line
        return false;
    }
    Result.BodySize += piece.size();
    if (Result.BodySize > Request.BodyLimit) {
        return Refuse(QStringLiteral("The answer is larger than %1 bytes").arg(Request.BodyLimit));
    }
    if (Handlers.Data && !Handlers.Data(piece)) {
        Result.StoppedByReceiver = true;
        return false;
    }
    if (Handlers.Progress) {
        Handlers.Progress(Result.BodySize);
    }
    return true;
}

bool CurlExchange::Begin(int status) {
    Begun = true;
    Result.Status = status;
    Result.DeclaredSize = Section.DeclaredLength();
    Result.RangeStart = status == 206 ? Section.Range().First : -1;
    if (Handlers.Begin && !Handlers.Begin(Result.Status, Result.DeclaredSize, Section.Range())) {
        Result.StoppedByReceiver = true;
        return false;
    }
    return true;
}

bool CurlExchange::Refuse(const QString &reason) {
    Accepted = Failure{reason};
    return false;
}

HttpGetResult CurlExchange::Finish(const CurlRunEnd &end, const QString &curlError) {
    if (Thrown) {
        std::rethrow_exception(Thrown);
    }
    if (Begun && Handlers.End) {
        Handlers.End();
    }
    if (Result.StoppedByReceiver) {
        return Result; // the receiver knows why
    }
    if (!Accepted) {
        Result.Exchange = Accepted;
    } else if (end.How == CurlRunEnd::Kind::Stalled) {
        Result.Exchange =
            Failure{TimedOut(QStringLiteral("nothing received for %1 ms").arg(Watch.LimitMs()))};
    } else if (end.How == CurlRunEnd::Kind::Stopped) {
        Result.Stopped = true;
        Result.Exchange = Failure{QStringLiteral("stopped: the launcher is ending")};
    } else if (end.How == CurlRunEnd::Kind::Interrupted) {
        Result.Exchange = Failure{QString::fromUtf8(curl_easy_strerror(CURLE_ABORTED_BY_CALLBACK))};
    } else if (end.Code != CURLE_OK) {
        Result.Exchange = Failure{curlError};
    } else if (!Begun) {
        Result.Exchange = Failure{QString::fromUtf8(curl_easy_strerror(CURLE_GOT_NOTHING))};
    }
    return Result;
}

} // namespace vrx
