#include "update/NetworkWait.h"

#include <QEventLoop>
#include <QNetworkReply>
#include <QTcpSocket>
#include <QTimer>

namespace vrx {

void WaitForReply(QNetworkReply &reply) {
    if (reply.isFinished()) {
        return;
    }
    QEventLoop loop;
    QObject::connect(&reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    if (!reply.isFinished()) {
        reply.abort();
    }
}

bool WaitForConnection(QTcpSocket &socket, int timeoutMs) {
    if (socket.state() == QAbstractSocket::ConnectedState) {
        return true;
    }
    QEventLoop loop;
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(&socket, &QTcpSocket::connected, &loop, &QEventLoop::quit);
    QObject::connect(&socket, &QTcpSocket::errorOccurred, &loop, &QEventLoop::quit);
    limit.start(timeoutMs);
    if (socket.state() != QAbstractSocket::UnconnectedState) {
        loop.exec();
    }
    return socket.state() == QAbstractSocket::ConnectedState;
}

} // namespace vrx
