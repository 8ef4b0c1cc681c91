#pragma once

#include "net/HttpClient.h"
#include "platform/Result.h"

#include <QByteArrayView>
#include <QString>

#include <optional>

namespace vrx {

// One answer's header section as curl hands it over, line by line, with the rules it must keep
// before its body is read: a bounded size, and one body length that every Content-Length
// header agrees on. Two lengths would let the server and the launcher disagree on where the
// body ends, and that is how a crafted answer smuggles bytes into the next one.
class CurlHeaderSection {
public:
    static constexpr qsizetype SizeLimit = 64 * 1024;

    // Takes one line (status line, header or the closing blank line, with its line end).
    // Fails with the reason when the answer must be refused.
    Status Add(QByteArrayView line);

    // The closing blank line has arrived.
    bool IsComplete() const { return Complete; }
    // An interim answer (1xx) came to its end; the real one follows with a section of its own.
    bool IsInterim() const { return Complete && Code >= 100 && Code <= 199; }
    int StatusCode() const { return Code; }
    // The body length the answer declares; -1 when it declares none or is chunked.
    qint64 DeclaredLength() const { return Chunked ? -1 : Length.value_or(-1); }
    // The answer's Content-Range, as far as it is well-formed.
    const ContentRange &Range() const { return Ranged; }

private:
    Status AddField(QByteArrayView name, QByteArrayView value);
    Status AddLength(QByteArrayView value);

    qsizetype Size = 0;
    bool Complete = false;
    int Code = 0;
    std::optional<qint64> Length;
    bool Chunked = false;
    ContentRange Ranged;
};

} // namespace vrx
