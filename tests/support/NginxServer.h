#pragma once

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace vrx::test {

// What nginx's access log says of one request it finished.
struct NginxRequest {
    QByteArray Uri;
    int Status = 0;
    qint64 BodyBytesSent = 0; // $body_bytes_sent: what it sent of the body, cut off or not
    QByteArray Range;         // the request's Range header; empty when it had none
};

// A stock nginx serving one folder on 127.0.0.1 and a free port, started in the foreground
// with a configuration generated in a folder of its own (no daemon, no master process;
// keep-alive long enough for every file of a run on one connection). Stopped when this object
// goes. The tests hold the launcher to how a real server answers; the benchmarks measure it
// against one.
class NginxServer {
public:
    struct Settings {
        // Log every request it finishes, for Requests().
        bool AccessLog = false;
        // > 0: no connection gets more than this many bytes a second (nginx's limit_rate), so
        // a large file stays on its way long enough to be watched.
        qint64 BytesPerSecond = 0;
    };

    NginxServer() = default;
    ~NginxServer();

    NginxServer(const NginxServer &) = delete;
    NginxServer &operator=(const NginxServer &) = delete;

    // False, with Error() set, when nginx is missing or never accepted a connection.
    bool Start(const QString &root, const Settings &settings);
    bool Start(const QString &root) { return Start(root, Settings()); }

    QString Host() const { return QStringLiteral("127.0.0.1:%1").arg(Port); }
    quint16 ListeningPort() const { return Port; }
    QString Error() const { return Problem; }

    // The requests nginx has finished so far, in the order it finished them.
    QList<NginxRequest> Requests() const;
    // Waits until no client holds a connection to it any more: a client that went has had
    // every request of its logged by then. False when that did not happen in time.
    bool WaitUntilIdle(int timeoutMs = 60000) const;

private:
    // Connections open now, its own question included; -1 when it does not answer.
    int ActiveConnections() const;

    QTemporaryDir Work;
    QProcess Process;
    quint16 Port = 0;
    QString Problem;
};

} // namespace vrx::test
