#include "net/CurlEasy.h"

#include "net/HttpClient.h"

#include <QByteArray>
#include <QUrl>

#include <new>

namespace vrx {

namespace {

// Large reads keep the system calls per megabyte few; the buffer is one per handle.
constexpr long ReceiveBufferSize = 256 * 1024;

} // namespace

CurlEasy::CurlEasy() : Easy(curl_easy_init()) {
    if (!Easy) {
        throw std::bad_alloc();
    }
    // The request as update servers have always seen it.
    curl_easy_setopt(Easy, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(Easy, CURLOPT_USERAGENT, "Mozilla/3.0 (compatible; Indy Library)");
    Headers = curl_slist_append(Headers, "Accept: text/html, */*");
    Headers = curl_slist_append(Headers, "Content-Type: text/html");
    // The declared size and the progress must count the bytes that are saved, so no coding.
    Headers = curl_slist_append(Headers, "Accept-Encoding: identity");
    curl_easy_setopt(Easy, CURLOPT_HTTPHEADER, Headers);
    // A redirect is an answer in its own right, reported with its status.
    curl_easy_setopt(Easy, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(Easy, CURLOPT_PROTOCOLS_STR, "http");
    curl_easy_setopt(Easy, CURLOPT_NOSIGNAL, 1L);
    // A transfer given up while a name lookup hangs must not wait for that lookup to end.
    curl_easy_setopt(Easy, CURLOPT_QUICK_EXIT, 1L);
    curl_easy_setopt(Easy, CURLOPT_BUFFERSIZE, ReceiveBufferSize);
    curl_easy_setopt(Easy, CURLOPT_ERRORBUFFER, Detail);
}

CurlEasy::~CurlEasy() {
    curl_easy_cleanup(Easy);
    curl_slist_free_all(Headers);
}

void CurlEasy::Aim(const HttpGetRequest &request) {
    Detail[0] = '\0';
    // Addresses are plain concatenations: a blank or a non-ASCII letter in a file's name is
    // sent percent-encoded, as browsers do. curl copies both strings.
    curl_easy_setopt(Easy, CURLOPT_URL, QUrl(request.Address).toEncoded().constData());
    const QByteArray range =
        request.RangeFrom >= 0 ? QByteArray::number(request.RangeFrom) + '-' : QByteArray();
    curl_easy_setopt(Easy, CURLOPT_RANGE, range.isEmpty() ? nullptr : range.constData());
}

QString CurlEasy::ErrorText(CURLcode code) const {
    const QString general = QString::fromUtf8(curl_easy_strerror(code));
    const QString detail = QString::fromUtf8(Detail).trimmed();
    if (detail.isEmpty() || detail.contains(general)) {
        return detail.isEmpty() ? general : detail;
    }
    return general + QStringLiteral(": ") + detail;
}

std::unique_ptr<CurlEasy> CurlEasyPool::Take() {
    if (Spare.empty()) {
        return std::make_unique<CurlEasy>();
    }
    std::unique_ptr<CurlEasy> easy = std::move(Spare.back());
    Spare.pop_back();
    return easy;
}

void CurlEasyPool::GiveBack(std::unique_ptr<CurlEasy> easy) {
    if (easy && Spare.size() < Kept) {
        Spare.push_back(std::move(easy));
    }
}

} // namespace vrx
