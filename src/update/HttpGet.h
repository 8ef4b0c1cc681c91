#pragma once

#include <QByteArrayView>
#include <QString>

#include <functional>
#include <optional>

class QNetworkAccessManager;
class QNetworkRequest;

namespace vrx {

// What one GET is told while it runs, always on the calling thread inside its wait.
struct HttpGetHandlers {
    // The answer's headers arrived; declaredSize is its Content-Length, 0 when none.
    std::function<void(int status, qint64 declaredSize)> Begin;
    // A piece of the body, for every answer (error answers carry bodies too).
    std::function<void(QByteArrayView piece)> Data;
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
    // Set when the exchange itself failed: no answer, a broken or short body, a body over the
    // limit. The text is the network layer's message or says what was wrong.
    std::optional<QString> TransferError;
    qint64 BodySize = 0;

    bool IsSuccessStatus() const { return vrx::IsSuccessStatus(Status); }
};

// The request every transfer sends: GET over HTTP/1.1 with the launcher's fixed headers, no
// redirects followed, nothing cached, no cookies, no time limit.
QNetworkRequest UpdateRequest(const QString &address);

// Sends the request and waits for the whole answer in a nested event loop, handing the body
// on piece by piece so it is never held in memory as a whole. A body longer than bodyLimit
// ends the transfer with an error.
HttpGetResult RunHttpGet(QNetworkAccessManager &network, const QString &address, qint64 bodyLimit,
                         const HttpGetHandlers &handlers);

} // namespace vrx
