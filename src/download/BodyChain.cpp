#include "download/BodyChain.h"

#include <algorithm>

namespace vrx {

void BodyChain::Add(std::unique_ptr<DownloadCheck> check) {
    Checks.push_back(std::move(check));
}

void BodyChain::AddFinal(std::unique_ptr<DownloadCheck> check) {
    Checks.push_back(std::move(check));
    FinalFrom = std::min(FinalFrom, Checks.size() - 1);
}

HttpGetHandlers BodyChain::Handlers() {
    HttpGetHandlers handlers;
    handlers.Begin = [this](int status, qint64 declaredSize, const ContentRange &range) {
        return Begin(status, declaredSize, range);
    };
    handlers.Data = [this](QByteArrayView piece) { return Take(piece); };
    handlers.Progress = [this](qint64 received) { Progress.Advanced(Offset + received); };
    handlers.End = [this] {
        if (Shown) {
            Progress.Ended();
        }
    };
    return handlers;
}

bool BodyChain::Begin(int status, qint64 declaredSize, const ContentRange &range) {
    StoppedBy = nullptr;
    Shown = false;
    const qint64 have = Sink ? Sink->Existing() : 0;
    // Against any server the partial file is only a guess at the start of what it holds now:
    // one that refuses the range, or sends a part that is not the rest, gets asked for the
    // whole body before one byte of that answer is read.
    WholeWanted = have > 0 && (status == 416 || (status == 206 && !Continues(range, have)));
    if (WholeWanted) {
        return false;
    }
    Offset = status == 206 && have > 0 ? have : 0;
    return Accept(status, declaredSize >= 0 ? Offset + declaredSize : -1, declaredSize);
}

bool BodyChain::Continues(const ContentRange &range, qint64 have) const {
    return range.First == have && range.Total >= 0 && range.Last == range.Total - 1 &&
           (ExpectedSize < 0 || range.Total == ExpectedSize);
}

bool BodyChain::Accept(int status, qint64 whole, qint64 declaredSize) {
    Progress.Started(whole >= 0 ? whole : qMax<qint64>(ExpectedSize, 0));
    Shown = true;
    Accepted = IsSuccessStatus(status);
    if (!Accepted) {
        return true;
    }
    if (Sink && Offset == 0 && Sink->Existing() > 0) {
        Sink->Restart(); // the server sends the whole body after all
    }
    for (const auto &check : Checks) {
        check->Begin(whole);
    }
    // The body in memory grows with the bytes that really arrive, never by a number the
    // server sent.
    if (Sink && !Sink->Open(declaredSize)) {
        return false; // nowhere to write it: not one byte more is read
    }
    if (Offset > 0) {
        TakeUpWhereLeft();
    }
    return true;
}

std::optional<QStringList> BodyChain::JudgeKept() {
    StoppedBy = nullptr;
    WholeWanted = false;
    Offset = Sink ? Sink->Existing() : 0;
    // As the answer to a range request that had nothing more to send.
    HttpGetResult kept;
    kept.Status = 206;
    kept.DeclaredSize = 0;
    kept.RangeStart = Offset;
    if (Accept(kept.Status, Offset, 0)) {
        Progress.Advanced(Offset);
    }
    Progress.Ended();
    return Judge(kept, QString(), QString());
}

void BodyChain::TakeUpWhereLeft() {
    Sink->ReadExisting([this](QByteArrayView piece) {
        for (const auto &check : Checks) {
            if (!StoppedBy && !check->Feed(piece)) {
                StoppedBy = check.get();
            }
        }
    });
}

bool BodyChain::Take(QByteArrayView piece) {
    if (!Accepted) {
        return true; // the body of an error answer is read and dropped
    }
    if (StoppedBy) {
        return false;
    }
    for (const auto &check : Checks) {
        if (!check->Feed(piece)) {
            StoppedBy = check.get();
            return false;
        }
    }
    if (!Sink) {
        Body.append(piece);
        return true;
    }
    return Sink->Write(piece);
}

Status BodyChain::SinkState() const {
    if (!Sink || Sink->Writing()) {
        return {};
    }
    return vrx::Failure{QStringLiteral("Error: Error saving file. (") + Sink->Writing().Error() +
                        u')'};
}

std::optional<QStringList> BodyChain::Failure(const HttpGetResult &result, const QString &address,
                                              const QString &notFound) const {
    if (!result.Exchange) {
        return QStringList{QStringLiteral("Error: Update server not available. (") +
                           result.Exchange.Error() + u')'};
    }
    if (result.Status == 404) {
        return address.isEmpty() ? QStringList{notFound} : QStringList{notFound, address};
    }
    // Part of a body is only welcome where it was asked for, from where it was asked.
    const bool unaskedPart = result.Status == 206 && (Offset == 0 || result.RangeStart != Offset);
    if (!result.IsSuccessStatus() || unaskedPart) {
        return QStringList{QStringLiteral("Error: ") + QString::number(result.Status)};
    }
    const qint64 whole = Offset + result.BodySize;
    if (StoppedBy) {
        const Status verdict = StoppedBy->Verdict(whole);
        return QStringList{verdict ? QString() : verdict.Error()};
    }
    const Status sink = SinkState();
    if (result.StoppedByReceiver && !sink) {
        return QStringList{sink.Error()};
    }
    for (size_t i = 0; i < std::min(FinalFrom, Checks.size()); ++i) {
        if (const Status verdict = Checks[i]->Verdict(whole); !verdict) {
            return QStringList{verdict.Error()};
        }
    }
    if (!sink) {
        return QStringList{sink.Error()};
    }
    return std::nullopt;
}

std::optional<QStringList> BodyChain::Judge(const HttpGetResult &result, const QString &address,
                                            const QString &notFound) {
    if (std::optional<QStringList> lines = Failure(result, address, notFound)) {
        return lines;
    }
    const qint64 whole = Offset + result.BodySize;
    for (size_t i = FinalFrom; i < Checks.size(); ++i) {
        if (const Status verdict = Checks[i]->Verdict(whole); !verdict) {
            return QStringList{verdict.Error()};
        }
    }
    return std::nullopt;
}

} // namespace vrx
