#pragma once

#include <algorithm>

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QTcpServer>

#include <memory>

namespace vrx::test {

using HeaderList = QList<QPair<QByteArray, QByteArray>>;

// One request as it arrived.
struct RecordedRequest {
    QByteArray Method;
    QByteArray Target; // the request target, e.g. "/files/update/vrxupdate.xml"
    QByteArray Version;
    HeaderList Headers; // in the order sent

    bool HasHeader(const QByteArray &name) const;
    QByteArray Header(const QByteArray &name) const; // case-insensitive; empty when absent
};

// What the server answers for one path.
struct ScriptedAnswer {
    int Status = 200;
    QByteArray Body;
    QString FilePath;           // when set, the body is streamed from this file instead
    bool DeclareLength = true;  // false: no Content-Length, the body ends when the connection does
    qint64 DeclaredLength = -1; // the Content-Length sent; -1: the body's real size
    qint64 DropAfter = -1;      // >= 0: the connection closes after this many body bytes
    HeaderList Headers;         // further response headers
    // Stalls: nothing more is sent until the test calls Release for the path, and the
    // connection stays open meanwhile.
    bool HoldBeforeHeaders = false; // not even the status line
    qint64 HoldAfter = -1;          // >= 0: after this many body bytes (0: right after headers)
    // A 200 answer takes a Range header as nginx does: one satisfiable range ("bytes=N-",
    // "bytes=N-M", "bytes=-N") gets 206 with its Content-Range and only those bytes; a range
    // that starts at or past the end (or cannot be read) gets 416 with "Content-Range: bytes
    // */SIZE" and nginx's small page. With IgnoreRange the whole body comes with 200 instead,
    // as python's http.server and other simple servers answer.
    bool IgnoreRange = false;
    // When set, a request with a Range header gets this answer instead, as it is scripted (a
    // server that refuses ranges, or sends a part the request did not ask for).
    std::shared_ptr<const ScriptedAnswer> ForRange;
    // > 0: the body drips, one byte every so many milliseconds, as a server would that wants
    // to keep a client busy without ever letting it time out.
    int DripEveryMs = 0;
};

// A small HTTP/1.1 server on 127.0.0.1 (a free port) that answers as the test scripts it,
// one request per connection unless told to keep connections open, on the test's own thread:
// it is served while the code under test waits in its event loop. Unscripted paths are
// answered with 404.
class TestHttpServer : public QObject {
    Q_OBJECT
public:
    explicit TestHttpServer(QObject *parent = nullptr); // throws when it cannot listen

    quint16 Port() const { return Server.serverPort(); }
    QString Host() const; // "127.0.0.1:<port>", as an update host setting

    void Serve(const QString &path, const QByteArray &body);
    void ServeStatus(const QString &path, int status, const QByteArray &body = {});
    void ServeFile(const QString &path, const QString &filePath);
    void ServeRedirect(const QString &path, int status, const QByteArray &location);
    void ServeAnswer(const QString &path, const ScriptedAnswer &answer);

    // true: connections stay open for further requests ("Connection: keep-alive"), except
    // after an answer that drops the connection or declares no length.
    void SetKeepAlive(bool keepAlive) { KeepAlive = keepAlive; }

    const QList<RecordedRequest> &Requests() const { return Received; }
    // How many requests asked for this target.
    int RequestCount(const QByteArray &target) const {
        return int(std::count_if(Received.cbegin(), Received.cend(),
                                 [&](const RecordedRequest &r) { return r.Target == target; }));
    }
    int ConnectionCount() const { return Connections; }

    // Lets every held answer for the path go on.
    void Release(const QString &path);

signals:
    // An answer for the path has stopped at its hold point; the test can act now.
    void Held(const QString &path);

private:
    void Accept();

    QTcpServer Server;
    QHash<QString, ScriptedAnswer> Answers;
    QList<RecordedRequest> Received;
    int Connections = 0;
    bool KeepAlive = false;
    QList<QPointer<QObject>> Sessions;
};

} // namespace vrx::test
