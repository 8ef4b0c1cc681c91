#include "support/TestHttpServer.h"

#include <QFile>
#include <QHostAddress>
#include <QTcpSocket>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

namespace vrx::test {

namespace {

constexpr qint64 ChunkSize = 256 * 1024;
constexpr qint64 WriteAhead = 1024 * 1024;

QByteArray ReasonPhrase(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 206:
        return "Partial Content";
    case 416:
        return "Requested Range Not Satisfiable";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
}

// What nginx makes of a Range header for a body of size bytes.
struct RangeAnswer {
    enum class Kind { Whole, Part, Unsatisfiable };
    Kind Type = Kind::Whole;
    qint64 First = 0;
    qint64 Last = -1; // inclusive
};

std::optional<qint64> Number(const QByteArray &text) {
    if (text.isEmpty()) {
        return std::nullopt;
    }
    for (const char digit : text) {
        if (digit < '0' || digit > '9') {
            return std::nullopt;
        }
    }
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

RangeAnswer RangeOf(const QByteArray &header, qint64 size) {
    RangeAnswer whole;
    whole.Last = size - 1;
    if (!header.startsWith("bytes=")) {
        return whole; // no range, or another unit: the whole body
    }
    const QByteArray asked = header.mid(6).trimmed();
    if (asked.contains(',')) {
        return whole; // several ranges (multipart/byteranges): not needed by any test
    }
    RangeAnswer refused;
    refused.Type = RangeAnswer::Kind::Unsatisfiable;
    const qsizetype dash = asked.indexOf('-');
    if (dash < 0) {
        return refused;
    }
    const QByteArray from = asked.left(dash).trimmed();
    const QByteArray to = asked.mid(dash + 1).trimmed();
    RangeAnswer part;
    part.Type = RangeAnswer::Kind::Part;
    if (from.isEmpty()) { // the last N bytes
        const std::optional<qint64> suffix = Number(to);
        if (!suffix || *suffix == 0) {
            return refused;
        }
        part.First = qMax<qint64>(0, size - *suffix);
        part.Last = size - 1;
    } else {
        const std::optional<qint64> first = Number(from);
        const std::optional<qint64> last =
            to.isEmpty() ? std::optional<qint64>(size - 1) : Number(to);
        if (!first || !last || *last < *first) {
            return refused;
        }
        part.First = *first;
        part.Last = qMin(*last, size - 1);
    }
    if (size == 0 && part.First == 0) {
        return whole; // nginx sends an empty file with 200 whatever the range
    }
    return part.First >= size ? refused : part;
}

const QByteArray Unsatisfiable =
    "<html>\r\n<head><title>416 Requested Range Not Satisfiable</title>"
    "</head>\r\n<body>\r\n<center><h1>416 Requested Range Not "
    "Satisfiable</h1></center>\r\n<hr><center>nginx</center>\r\n"
    "</body>\r\n</html>\r\n";

} // namespace

// One connection: reads one request, records it, sends the scripted answer and closes.
class Session : public QObject {
public:
    using Lookup = std::function<ScriptedAnswer(const RecordedRequest &)>;

    Session(QTcpSocket *socket, Lookup lookup, QList<RecordedRequest> &received,
            std::function<void(const QString &)> held, bool keepAlive)
        : QObject(socket), Socket(socket), Find(std::move(lookup)), Received(received),
          OnHeld(std::move(held)), KeepAlive(keepAlive) {
        connect(Socket, &QTcpSocket::readyRead, this, [this] { ReadRequest(); });
        connect(Socket, &QTcpSocket::bytesWritten, this, [this] { Pump(); });
        connect(Socket, &QTcpSocket::disconnected, Socket, &QObject::deleteLater);
    }

    const QString &Path() const { return TargetPath; }

    void Release() {
        if (!Holding) {
            return;
        }
        Holding = false;
        HoldAt = -1;
        if (!HeadersSent) {
            SendHeaders();
        }
        Pump();
    }

private:
    void ReadRequest() {
        if (Answering) {
            const QByteArray early = Socket->readAll();
            if (Staying) {
                Incoming += early; // the next request, sent before this answer ended
            }
            return;
        }
        Incoming += Socket->readAll();
        const qsizetype end = Incoming.indexOf("\r\n\r\n");
        if (end < 0) {
            return;
        }
        RecordedRequest request;
        const QList<QByteArray> lines = Incoming.left(end).split('\n');
        Incoming.remove(0, end + 4);
        const QList<QByteArray> words = lines.value(0).trimmed().split(' ');
        request.Method = words.value(0);
        request.Target = words.value(1);
        request.Version = words.value(2);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon > 0) {
                request.Headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
            }
        }
        Received.append(request);
        TargetPath = QString::fromUtf8(request.Target);
        Answering = true;
        const ScriptedAnswer answer = Find(request);
        if (answer.ForRange && request.HasHeader("Range")) {
            Answer(*answer.ForRange, QByteArray());
        } else {
            Answer(answer, request.HasHeader("Range") ? request.Header("Range") : QByteArray());
        }
    }

    void Answer(const ScriptedAnswer &answer, const QByteArray &rangeHeader) {
        if (!answer.FilePath.isEmpty()) {
            Source = std::make_unique<QFile>(answer.FilePath);
            if (!Source->open(QIODevice::ReadOnly)) {
                qWarning("test HTTP server cannot read %s", qPrintable(answer.FilePath));
                Source.reset();
            }
            BodySize = Source ? Source->size() : 0;
        } else {
            Body = answer.Body;
            BodySize = Body.size();
        }
        int status = answer.Status;
        QByteArray range;
        qint64 end = BodySize; // one past the last byte this answer carries
        const RangeAnswer asked = answer.IgnoreRange || status != 200 || rangeHeader.isEmpty()
                                      ? RangeAnswer{RangeAnswer::Kind::Whole, 0, BodySize - 1}
                                      : RangeOf(rangeHeader, BodySize);
        if (asked.Type == RangeAnswer::Kind::Part) {
            status = 206;
            range = "Content-Range: bytes " + QByteArray::number(asked.First) + '-' +
                    QByteArray::number(asked.Last) + '/' + QByteArray::number(BodySize) + "\r\n";
            Sent = asked.First;
            end = asked.Last + 1;
            if (Source) {
                Source->seek(asked.First);
            }
        } else if (asked.Type == RangeAnswer::Kind::Unsatisfiable) {
            status = 416;
            range = "Content-Type: text/html\r\nContent-Range: bytes */" +
                    QByteArray::number(BodySize) + "\r\n";
            Source.reset();
            Body = Unsatisfiable;
            BodySize = end = Body.size();
        }
        ToSend = answer.DropAfter >= 0 ? qMin(answer.DropAfter, end) : end;
        Staying = KeepAlive && answer.DeclareLength && answer.DropAfter < 0;

        Head = "HTTP/1.1 " + QByteArray::number(status) + ' ' + ReasonPhrase(status) + "\r\n";
        if (answer.DeclareLength) {
            const qint64 declared = answer.DeclaredLength >= 0 ? answer.DeclaredLength : end - Sent;
            Head += "Content-Length: " + QByteArray::number(declared) + "\r\n";
        }
        Head += range;
        for (const auto &[name, value] : answer.Headers) {
            Head += name + ": " + value + "\r\n";
        }
        Head += Staying ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";
        HoldAt = answer.HoldAfter >= 0 ? Sent + answer.HoldAfter : -1;
        DripEveryMs = answer.DripEveryMs;
        if (answer.HoldBeforeHeaders) {
            Hold();
            return;
        }
        SendHeaders();
        Pump();
    }

    void SendHeaders() {
        HeadersSent = true;
        Socket->write(Head);
    }

    void Hold() {
        Holding = true;
        OnHeld(TargetPath);
    }

    // Keeps at most WriteAhead bytes queued, so a file of any size streams from disk.
    void Pump() {
        if (!Answering || Closing || Holding) {
            return;
        }
        while (Sent < ToSend && Socket->bytesToWrite() < WriteAhead) {
            if (Sent == HoldAt) {
                Hold();
                return;
            }
            if (DripEveryMs > 0 && !DripDue) {
                QTimer::singleShot(DripEveryMs, this, [this] {
                    DripDue = true;
                    Pump();
                });
                return;
            }
            DripDue = false;
            const qint64 limit = HoldAt > Sent ? HoldAt : ToSend;
            const qint64 size = DripEveryMs > 0 ? 1 : qMin(ChunkSize, limit - Sent);
            const QByteArray piece = Source ? Source->read(size) : Body.mid(Sent, size);
            if (piece.isEmpty()) {
                break;
            }
            Socket->write(piece);
            Sent += piece.size();
        }
        if (Sent >= ToSend && Staying) {
            NextRequest();
        } else if (Sent >= ToSend) {
            Closing = true;
            Socket->disconnectFromHost(); // after what is queued has gone out
        }
    }

    // The answer is queued whole; the connection waits for the next request.
    void NextRequest() {
        Answering = false;
        HeadersSent = false;
        HoldAt = -1;
        Source.reset();
        Body.clear();
        BodySize = ToSend = Sent = 0;
        if (Incoming.contains("\r\n\r\n")) {
            ReadRequest();
        }
    }

    QTcpSocket *Socket;
    Lookup Find;
    QList<RecordedRequest> &Received;
    std::function<void(const QString &)> OnHeld;
    const bool KeepAlive;
    bool Staying = false; // this answer leaves the connection open
    QString TargetPath;
    QByteArray Incoming;
    QByteArray Head;
    bool Answering = false;
    bool Closing = false;
    bool Holding = false;
    bool HeadersSent = false;
    qint64 HoldAt = -1;
    int DripEveryMs = 0;
    bool DripDue = true; // the next byte of a drip may go now
    std::unique_ptr<QFile> Source;
    QByteArray Body;
    qint64 BodySize = 0;
    qint64 ToSend = 0;
    qint64 Sent = 0;
};

bool RecordedRequest::HasHeader(const QByteArray &name) const {
    for (const auto &header : Headers) {
        if (header.first.compare(name, Qt::CaseInsensitive) == 0) {
            return true;
        }
    }
    return false;
}

QByteArray RecordedRequest::Header(const QByteArray &name) const {
    for (const auto &header : Headers) {
        if (header.first.compare(name, Qt::CaseInsensitive) == 0) {
            return header.second;
        }
    }
    return {};
}

TestHttpServer::TestHttpServer(QObject *parent) : QObject(parent) {
    if (!Server.listen(QHostAddress::LocalHost, 0)) {
        throw std::runtime_error("test HTTP server cannot listen: " +
                                 Server.errorString().toStdString());
    }
    connect(&Server, &QTcpServer::newConnection, this, [this] { Accept(); });
}

QString TestHttpServer::Host() const {
    return QStringLiteral("127.0.0.1:%1").arg(Port());
}

void TestHttpServer::Serve(const QString &path, const QByteArray &body) {
    ScriptedAnswer answer;
    answer.Body = body;
    ServeAnswer(path, answer);
}

void TestHttpServer::ServeStatus(const QString &path, int status, const QByteArray &body) {
    ScriptedAnswer answer;
    answer.Status = status;
    answer.Body = body;
    ServeAnswer(path, answer);
}

void TestHttpServer::ServeFile(const QString &path, const QString &filePath) {
    ScriptedAnswer answer;
    answer.FilePath = filePath;
    ServeAnswer(path, answer);
}

void TestHttpServer::ServeRedirect(const QString &path, int status, const QByteArray &location) {
    ScriptedAnswer answer;
    answer.Status = status;
    answer.Headers.append({"Location", location});
    ServeAnswer(path, answer);
}

void TestHttpServer::ServeAnswer(const QString &path, const ScriptedAnswer &answer) {
    Answers.insert(path, answer);
}

void TestHttpServer::Accept() {
    while (QTcpSocket *socket = Server.nextPendingConnection()) {
        ++Connections;
        auto *session = new Session(
            socket,
            [this](const RecordedRequest &request) {
                const QString path = QString::fromUtf8(request.Target);
                if (Answers.contains(path)) {
                    return Answers.value(path);
                }
                ScriptedAnswer missing;
                missing.Status = 404;
                missing.Body = "<html><body>Not Found</body></html>";
                return missing;
            },
            Received, [this](const QString &path) { emit Held(path); }, KeepAlive);
        Sessions.append(session);
    }
}

void TestHttpServer::Release(const QString &path) {
    for (const QPointer<QObject> &entry : std::as_const(Sessions)) {
        if (auto *session = static_cast<Session *>(entry.data());
            session && session->Path() == path) {
            session->Release();
        }
    }
}

} // namespace vrx::test
