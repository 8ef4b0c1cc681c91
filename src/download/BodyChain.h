#pragma once

#include "download/DownloadCheck.h"
#include "download/DownloadSink.h"
#include "download/TransferProgress.h"
#include "net/HttpClient.h"

#include <QByteArray>
#include <QStringList>

#include <limits>
#include <memory>
#include <optional>
#include <vector>

namespace vrx {

// One body on its way: the progress display, the sink and the checks, fed as pieces arrive.
class BodyChain {
public:
    // Without a sink the body is kept in Body. expectedSize: what the manifest declares, shown
    // while the answer declares nothing itself.
    BodyChain(TransferProgress &progress, DownloadSink *sink, qint64 expectedSize = -1)
        : Progress(progress), Sink(sink), ExpectedSize(expectedSize) {}

    // Checks of the body as it streams, judged in the order they were added.
    void Add(std::unique_ptr<DownloadCheck> check);
    // Checks that cost more (a request of their own): judged last, after the sink. They judge
    // the whole body and never stop it on its way.
    void AddFinal(std::unique_ptr<DownloadCheck> check);

    HttpGetHandlers Handlers();

    // Why the body cannot take its target's place, as log lines; nothing when it can.
    // notFound is the line for a 404, followed by the address when one is given. The checks
    // added last are judged only once everything else passed, and may ask the server.
    std::optional<QStringList> Judge(const HttpGetResult &result, const QString &address,
                                     const QString &notFound);

    // The answer to a range request did not go on from the partial file (a 416, or a 206 from
    // elsewhere or of another whole): it was stopped at its headers, and the body is to be
    // asked for whole.
    bool WantsWholeBody() const { return WholeWanted; }
    // A partial file that already holds the whole body: judged as if it had just arrived, with
    // no request. Nothing when it passed every check.
    std::optional<QStringList> JudgeKept();

    QByteArray Body; // kept only when there is no sink

private:
    bool Begin(int status, qint64 declaredSize, const ContentRange &range);
    // Whether a 206 goes on from the have bytes the partial file holds, to the body's end.
    bool Continues(const ContentRange &range, qint64 have) const;
    // Takes the answer's body from Offset on; whole is its whole size, -1 when unknown.
    bool Accept(int status, qint64 whole, qint64 declaredSize);
    // A 206 answer goes on from the bytes a partial file already holds: the checks see them
    // first, as if they had just arrived.
    void TakeUpWhereLeft();
    bool Take(QByteArrayView piece);
    // Fails with the log line when the sink could not keep the body.
    Status SinkState() const;
    // Judge up to the checks added last: what the answer, the checks as it streamed and the
    // sink came to, without a request.
    std::optional<QStringList> Failure(const HttpGetResult &result, const QString &address,
                                       const QString &notFound) const;

    TransferProgress &Progress;
    DownloadSink *Sink;
    qint64 ExpectedSize;
    std::vector<std::unique_ptr<DownloadCheck>> Checks;
    size_t FinalFrom = std::numeric_limits<size_t>::max();
    DownloadCheck *StoppedBy = nullptr;
    bool Accepted = false;
    bool Shown = false; // the progress display was told the answer began
    bool WholeWanted = false;
    qint64 Offset = 0; // bytes of the body that an earlier attempt brought
};

} // namespace vrx
