#include "net/NetworkWait.h"

#include <QEventLoop>
#include <QTcpSocket>
#include <QTimer>

namespace vrx {

bool WaitForConnection(QTcpSocket &socket, int timeoutMs) {
    if (socket.state() == QAbstractSocket::ConnectedState) {
        return true;
    }
    QEventLoop loop;
    QTimer limit;
    limit.setSingleShot(true);
    limit.setTimerType(Qt::PreciseTimer);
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
