#include "support/NginxServer.h"

#include "support/PythonHttpServer.h"
#include "support/TestFiles.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QHostAddress>
#include <QTcpSocket>
#include <QThread>

namespace vrx::test {

namespace {

const QByteArray StatusPath = "/vrx-test-nginx-status";

QByteArray Configuration(const QString &work, const QString &root, quint16 port,
                         const NginxServer::Settings &settings) {
    const QByteArray dir = work.toUtf8();
    // Tabs part the fields: a Range header holds no tab, and "-" stands for one not sent.
    const QByteArray log =
        settings.AccessLog ? "    log_format transfers '$request_uri\t$status\t$body_bytes_sent\t"
                             "$http_range';\n    access_log " +
                                 dir + "/access.log transfers;\n"
                           : QByteArray("    access_log off;\n");
    const QByteArray rate =
        settings.BytesPerSecond > 0
            ? "    limit_rate " + QByteArray::number(settings.BytesPerSecond) + ";\n"
            : QByteArray();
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
           "http {\n" +
           log + rate +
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
           "        location = " +
           StatusPath +
           " { stub_status; access_log off; }\n"
           "    }\n"
           "}\n";
}

} // namespace

NginxServer::~NginxServer() {
    if (Process.state() != QProcess::NotRunning) {
        Process.terminate();
        if (!Process.waitForFinished(5000)) {
            Process.kill();
            Process.waitForFinished(5000);
        }
    }
}

bool NginxServer::Start(const QString &root, const Settings &settings) {
    Port = test::FreeLoopbackPort();
    const QString config = Work.filePath(QStringLiteral("nginx.conf"));
    QFile file(config);
    if (!Work.isValid() || !file.open(QIODevice::WriteOnly) ||
        file.write(Configuration(Work.path(), root, Port, settings)) < 0) {
        Problem = QStringLiteral("cannot write the nginx configuration");
        return false;
    }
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
        if (Process.state() == QProcess::NotRunning) {
            Problem = QStringLiteral("nginx ended at once; see ") +
                      Work.filePath(QStringLiteral("error.log"));
            Work.setAutoRemove(false);
            return false;
        }
        QThread::msleep(20);
    }
    Problem = QStringLiteral("nginx never accepted a connection");
    return false;
}

QList<NginxRequest> NginxServer::Requests() const {
    QList<NginxRequest> requests;
    const QByteArray log = ReadFile(Work.filePath(QStringLiteral("access.log")));
    for (const QByteArray &line : log.split('\n')) {
        const QList<QByteArray> fields = line.split('\t');
        if (fields.size() != 4) {
            continue;
        }
        NginxRequest request;
        request.Uri = fields[0];
        request.Status = fields[1].toInt();
        request.BodyBytesSent = fields[2].toLongLong();
        request.Range = fields[3] == "-" ? QByteArray() : fields[3];
        requests << request;
    }
    return requests;
}

int NginxServer::ActiveConnections() const {
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, Port);
    if (!socket.waitForConnected(5000)) {
        return -1;
    }
    socket.write("GET " + StatusPath + " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n");
    QByteArray answer;
    while (socket.waitForReadyRead(5000)) {
        answer += socket.readAll();
    }
    answer += socket.readAll();
    const QByteArray field = "Active connections:";
    const qsizetype at = answer.indexOf(field);
    if (at < 0) {
        return -1;
    }
    bool ok = false;
    const int count =
        answer.mid(at + field.size()).trimmed().split('\n').value(0).trimmed().toInt(&ok);
    return ok ? count : -1;
}

bool NginxServer::WaitUntilIdle(int timeoutMs) const {
    const QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        if (ActiveConnections() == 1) {
            return true;
        }
        QThread::msleep(20);
    }
    return false;
}

} // namespace vrx::test
