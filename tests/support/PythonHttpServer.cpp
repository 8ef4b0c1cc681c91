#include "support/PythonHttpServer.h"

#include <QDeadlineTimer>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

namespace vrx::test {

quint16 FreeLoopbackPort() {
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0)) {
        return 0;
    }
    return probe.serverPort();
}

PythonHttpServer::~PythonHttpServer() {
    if (Process.state() != QProcess::NotRunning) {
        Process.kill();
        Process.waitForFinished(5000);
    }
}

bool PythonHttpServer::Start(const QString &folder) {
#ifdef Q_OS_WIN
    // A Windows program under Wine cannot start the Linux side's python; the Windows build
    // meets python's server in the end-to-end run instead, started from the Linux side.
    Q_UNUSED(folder);
    Problem = QStringLiteral("python3 -m http.server runs on the Linux side only");
    return false;
#endif
    PortNumber = FreeLoopbackPort();
    Process.setStandardOutputFile(QProcess::nullDevice());
    Process.setStandardErrorFile(QProcess::nullDevice());
    Process.start(QStringLiteral("python3"),
                  {QStringLiteral("-m"), QStringLiteral("http.server"), QStringLiteral("--bind"),
                   QStringLiteral("127.0.0.1"), QString::number(PortNumber),
                   QStringLiteral("--directory"), folder});
    if (!Process.waitForStarted(10000)) {
        Problem = QStringLiteral("python3 did not start: ") + Process.errorString();
        return false;
    }
    // Python needs a moment before it listens; the start-up is not a measured quantity.
    const QDeadlineTimer deadline(30000);
    while (!deadline.hasExpired()) {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, PortNumber);
        if (socket.waitForConnected(500)) {
            socket.abort();
            return true;
        }
        if (Process.state() == QProcess::NotRunning) {
            Problem = QStringLiteral("python3 -m http.server ended at once");
            return false;
        }
        QThread::msleep(50);
    }
    Problem = QStringLiteral("python3 -m http.server never accepted a connection");
    return false;
}

} // namespace vrx::test
