#include "net/CurlHeaderSection.h"

#include <QByteArray>
#include <QList>

namespace vrx {

namespace {

// A decimal number of at most 18 digits, nothing else; a length or offset that does not fit
// in 63 bits is as unusable as one that is not a number.
std::optional<qint64> Decimal(QByteArrayView text) {
    if (text.isEmpty() || text.size() > 18) {
        return std::nullopt;
    }
    qint64 value = 0;
    for (const char digit : text) {
        if (digit < '0' || digit > '9') {
            return std::nullopt;
        }
        value = value * 10 + (digit - '0');
    }
    return value;
}

// "N-M/T", "N-M/*" or "*/T" (what follows "bytes "); nothing of it when any part is malformed.
ContentRange RangeOf(QByteArrayView text) {
    const qsizetype slash = text.indexOf('/');
    if (slash < 0) {
        return {};
    }
    const QByteArrayView span = text.first(slash).trimmed();
    const QByteArrayView total = text.sliced(slash + 1).trimmed();
    ContentRange range;
    if (total != "*") {
        const std::optional<qint64> complete = Decimal(total);
        if (!complete) {
            return {};
        }
        range.Total = *complete;
    }
    if (span == "*") {
        return range;
    }
    const qsizetype dash = span.indexOf('-');
    const std::optional<qint64> first = dash < 0 ? std::nullopt : Decimal(span.first(dash));
    const std::optional<qint64> last = dash < 0 ? std::nullopt : Decimal(span.sliced(dash + 1));
    if (!first || !last || *last < *first) {
        return {};
    }
    range.First = *first;
    range.Last = *last;
    return range;
}

bool IsNamed(QByteArrayView name, QByteArrayView wanted) {
    return name.compare(wanted, Qt::CaseInsensitive) == 0;
}

} // namespace

Status CurlHeaderSection::Add(QByteArrayView line) {
    if (line.startsWith("HTTP/")) {
        // A new answer begins (after an interim one): its section is judged on its own.
        *this = CurlHeaderSection();
    }
    Size += line.size();
    if (Size > SizeLimit) {
        return Failure{
            QStringLiteral("The answer's header section is larger than %1 bytes").arg(SizeLimit)};
    }
    const QByteArrayView text = line.trimmed();
    if (text.isEmpty()) {
        Complete = true;
        return {};
    }
    if (text.startsWith("HTTP/")) {
        const qsizetype space = text.indexOf(' ');
        const QByteArrayView code = space < 0 ? QByteArrayView() : text.sliced(space + 1);
        Code = int(Decimal(code.first(qMin<qsizetype>(code.size(), 3))).value_or(0));
        return {};
    }
    const qsizetype colon = text.indexOf(':');
    if (colon <= 0) {
        return {}; // a folded continuation or noise: curl judges those
    }
    return AddField(text.first(colon).trimmed(), text.sliced(colon + 1).trimmed());
}

Status CurlHeaderSection::AddField(QByteArrayView name, QByteArrayView value) {
    if (IsNamed(name, "Content-Length")) {
        return AddLength(value);
    }
    if (IsNamed(name, "Transfer-Encoding")) {
        Chunked = true; // the chunks delimit the body, whatever a length says
    } else if (IsNamed(name, "Content-Range")) {
        Ranged = value.startsWith("bytes ") ? RangeOf(value.sliced(6).trimmed()) : ContentRange();
    }
    return {};
}

// Repeats of one value, in one header as a list or in several headers, are harmless.
Status CurlHeaderSection::AddLength(QByteArrayView value) {
    for (const QByteArray &item : value.toByteArray().split(',')) {
        const std::optional<qint64> length = Decimal(item.trimmed());
        if (!length) {
            return Failure{
                QStringLiteral("The answer declares an invalid length (Content-Length: %1)")
                    .arg(QString::fromLatin1(value))};
        }
        if (Length && *Length != *length) {
            return Failure{
                QStringLiteral("The answer declares conflicting lengths (Content-Length %1 "
                               "and %2)")
                    .arg(*Length)
                    .arg(*length)};
        }
        Length = length;
    }
    return {};
}

} // namespace vrx
