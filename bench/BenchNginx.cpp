/*
 * Runs an nginx of the benchmark's own. Start picks a port, writes the configuration into the
 * temporary folder, launches nginx on it and returns once a TCP connection succeeds; the
 * destructor ends the process. Host and ListeningPort give the port Start chose, so they are of
 * use after it.
 */
#include "BenchNginx.h"

#include "support/PythonHttpServer.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QHostAddress>
#include <QTcpSocket>
#include <QThread>

namespace vrx::bench {

namespace {

// With no daemon and no master, the process QProcess started is the one that serves, so its state
// and terminate() apply to nginx itself. Pid, error log and temporary paths all lie in work.
QByteArray Configuration(const QString &work, const QString &root, quint16 port) {
    const QByteArray dir = work.toUtf8();
    return "daemon off;\n"
           "master_process off;\n"
           "worker_processes 1;\n"
           "pid " +
           dir +
           "/nginx.pid;\n"
           "error_log " +
           dir +
           "/error.log warn;\n"
           "events { worker_connections 64; }\n"
           "http {\n"
           "    access_log off;\n"
           "    default_type application/octet-stream;\n"
           "    sendfile on;\n"
           "    tcp_nopush on;\n"
           "    keepalive_requests 1000000;\n"
           "    keepalive_timeout 600s;\n"
           "    client_body_temp_path " +
           dir +
           "/body;\n"
           "    proxy_temp_path " +
           dir +
           "/proxy;\n"
           "    fastcgi_temp_path " +
           dir +
           "/fastcgi;\n"
           "    uwsgi_temp_path " +
           dir +
           "/uwsgi;\n"
           "    scgi_temp_path " +
           dir +
           "/scgi;\n"
           "    server {\n"
           "        listen 127.0.0.1:" +
           QByteArray::number(port) +
           ";\n"
           "        root " +
           root.toUtf8() +
           ";\n"
           "    }\n"
           "}\n";
}

} // namespace

// Runs before the members go, so nginx has been stopped when Work removes its folder. It gets 5 s
// to end by itself before it is killed.
NginxServer::~NginxServer() {
    if (Process.state() != QProcess::NotRunning) {
        Process.terminate();
        if (!Process.waitForFinished(5000)) {
            Process.kill();
            Process.waitForFinished(5000);
        }
    }
}

bool NginxServer::Start(const QString &root) {
    Port = test::FreeLoopbackPort();
    const QString config = Work.filePath(QStringLiteral("nginx.conf"));
    QFile file(config);
    if (!Work.isValid() || !file.open(QIODevice::WriteOnly) ||
        file.write(Configuration(Work.path(), root, Port)) < 0) {
        Problem = QStringLiteral("cannot write the nginx configuration");
        return false;
    }
    // Closing flushes the buffered text, which nginx reads as soon as it starts.
    file.close();
    Process.setStandardOutputFile(QProcess::nullDevice());
    Process.setStandardErrorFile(Work.filePath(QStringLiteral("stderr.log")));
    Process.start(QStringLiteral("nginx"),
                  {QStringLiteral("-p"), Work.path(), QStringLiteral("-e"),
                   Work.filePath(QStringLiteral("error.log")), QStringLiteral("-c"), config});
    if (!Process.waitForStarted(10000)) {
        Problem = QStringLiteral("nginx did not start (installed by scripts/setup.sh): ") +
                  Process.errorString();
        return false;
    }
    // Start-up is not measured: poll until it listens.
    const QDeadlineTimer deadline(30000);
    while (!deadline.hasExpired()) {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, Port);
        if (socket.waitForConnected(500)) {
            return true;
        }
        // A refused connection from a live nginx means it is not listening yet; one that has ended
        // never will, so the rest of the 30 s is not waited out.
        if (Process.state() == QProcess::NotRunning) {
            Problem = QStringLiteral("nginx ended at once; see ") +
                      Work.filePath(QStringLiteral("error.log"));
            // Keeps the folder past this object's life, or the log named in the message would be
            // gone.
            Work.setAutoRemove(false);
            return false;
        }
        QThread::msleep(20);
    }
    Problem = QStringLiteral("nginx never accepted a connection");
    return false;
}

} // namespace vrx::bench
