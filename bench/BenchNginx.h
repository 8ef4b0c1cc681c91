#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace vrx::bench {

// A stock nginx serving one folder on 127.0.0.1 and a free port, started in the foreground
// with a configuration generated in a folder of its own (no daemon, no master process, no
// access log; keep-alive long enough for every file of a run on one connection). Stopped when
// this object goes.
class NginxServer {
public:
    NginxServer() = default;
    ~NginxServer();

    NginxServer(const NginxServer &) = delete;
    NginxServer &operator=(const NginxServer &) = delete;

    // False, with Error() set, when nginx is missing or never accepted a connection.
    bool Start(const QString &root);

    QString Host() const { return QStringLiteral("127.0.0.1:%1").arg(Port); }
    quint16 ListeningPort() const { return Port; }
    QString Error() const { return Problem; }

private:
    QTemporaryDir Work;
    QProcess Process;
    quint16 Port = 0;
    QString Problem;
};

} // namespace vrx::bench
