#include "update/HttpClient.h"
#include "update/NetworkWait.h"

#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

#include <vector>

namespace vrx {

namespace {

// Bounds what Qt buffers ahead of the consumer, so even a huge body costs little memory.
constexpr qint64 ReadBufferSize = 256 * 1024;

// Errors below the content range are connection and proxy failures; a protocol failure is an
// answer that could not be read. The remaining codes only mirror the answer's status.
bool IsExchangeFailure(QNetworkReply::NetworkError error) {
    return (error != QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied) ||
           error == QNetworkReply::ProtocolUnknownError || error == QNetworkReply::ProtocolFailure;
}

QNetworkRequest UpdateRequest(const QString &address) {
    QNetworkRequest request{QUrl(address)};
    request.setRawHeader("User-Agent", "Mozilla/3.0 (compatible; Indy Library)");
    request.setRawHeader("Accept", "text/html, */*");
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("text/html"));
    // Otherwise Qt asks for compressed answers and inflates them behind our back, and the
    // declared size and the progress would no longer count the bytes that are saved.
    request.setRawHeader("Accept-Encoding", "identity");
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setTransferTimeout(0);
    return request;
}

class GetRun {
public:
    GetRun(QNetworkReply &reply, qint64 bodyLimit, const HttpGetHandlers &handlers)
        : Reply(reply), BodyLimit(bodyLimit), Handlers(handlers), Buffer(ReadBufferSize) {}

    // The answer's headers are there once its status is known.
    void BeginOnce() {
        if (Begun) {
            return;
        }
        const QVariant status = Reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (!status.isValid()) {
            return;
        }
        Begun = true;
        Result.Status = status.toInt();
        const QVariant length = Reply.header(QNetworkRequest::ContentLengthHeader);
        Result.DeclaredSize = length.isValid() ? length.toLongLong() : -1;
        if (Handlers.Begin) {
            Handlers.Begin(Result.Status, Result.DeclaredSize);
        }
        if (Result.DeclaredSize > BodyLimit) {
            Abort(TooLarge());
        }
    }

    void ReadAvailable() {
        BeginOnce();
        while (Begun && !Aborted && Reply.bytesAvailable() > 0) {
            const qint64 count = Reply.read(Buffer.data(), qint64(Buffer.size()));
            if (count <= 0) {
                break;
            }
            Result.BodySize += count;
            if (Result.BodySize > BodyLimit) {
                Abort(TooLarge());
                break;
            }
            if (Handlers.Data && !Handlers.Data(QByteArrayView(Buffer.data(), count))) {
                Result.StoppedByReceiver = true;
                Abort({});
                break;
            }
            if (Handlers.Progress) {
                Handlers.Progress(Result.BodySize);
            }
        }
    }

    HttpGetResult Finish() {
        ReadAvailable();
        if (Begun && Handlers.End) {
            Handlers.End();
        }
        const QNetworkReply::NetworkError error = Reply.error();
        if (Aborted) {
            if (!Result.StoppedByReceiver) {
                Result.TransferError = AbortReason;
            }
        } else if (!Begun || IsExchangeFailure(error)) {
            Result.TransferError = Reply.errorString();
        } else if (error != QNetworkReply::NoError && Result.IsSuccessStatus()) {
            Result.TransferError = Reply.errorString();
        }
        return Result;
    }

private:
    QString TooLarge() const {
        return QStringLiteral("The answer is larger than %1 bytes").arg(BodyLimit);
    }

    void Abort(const QString &reason) {
        Aborted = true;
        AbortReason = reason;
        Reply.abort();
    }

    QNetworkReply &Reply;
    const qint64 BodyLimit;
    const HttpGetHandlers &Handlers;
    std::vector<char> Buffer;
    HttpGetResult Result;
    bool Begun = false;
    bool Aborted = false;
    QString AbortReason;
};

class QtHttpClient : public HttpClient {
public:
    QtHttpClient() {
        // The update server is always reached directly, whatever the system's proxy settings.
        Network.setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
    }

    void SetStallTimeout(int) override {}

    HttpGetResult Get(const HttpGetRequest &request, const HttpGetHandlers &handlers) override {
        QNetworkRequest get = UpdateRequest(request.Address);
        if (request.RangeFrom >= 0) {
            get.setRawHeader("Range", "bytes=" + QByteArray::number(request.RangeFrom) + '-');
        }
        const std::unique_ptr<QNetworkReply> reply(Network.get(get));
        reply->setReadBufferSize(ReadBufferSize);
        GetRun run(*reply, request.BodyLimit, handlers);
        QObject::connect(reply.get(), &QNetworkReply::metaDataChanged, reply.get(),
                         [&run] { run.BeginOnce(); });
        QObject::connect(reply.get(), &QNetworkReply::readyRead, reply.get(),
                         [&run] { run.ReadAvailable(); });
        WaitForReply(*reply);
        return run.Finish();
    }

private:
    QNetworkAccessManager Network;
};

} // namespace

std::unique_ptr<HttpClient> CreateHttpClient() {
    return std::make_unique<QtHttpClient>();
}

} // namespace vrx
