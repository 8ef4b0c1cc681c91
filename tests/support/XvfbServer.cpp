#include "support/XvfbServer.h"

#include <QDeadlineTimer>
#include <QStandardPaths>

namespace vrx::test {

namespace {

constexpr int StartLimitMs = 20000;

} // namespace

XvfbServer::XvfbServer() {
    const QString program = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (program.isEmpty()) {
        Why = QStringLiteral("Xvfb is not installed (Debian package xvfb, see scripts/setup.sh)");
        return;
    }
    Server.setProcessChannelMode(QProcess::SeparateChannels);
    Server.setStandardErrorFile(QProcess::nullDevice());
    // 24-bit colour, so a screenshot holds the window's colours exactly.
    Server.start(program,
                 {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                  QStringLiteral("0"), QStringLiteral("800x600x24"), QStringLiteral("-nolisten"),
                  QStringLiteral("tcp")});
    if (!Server.waitForStarted()) {
        Why = QStringLiteral("Xvfb did not start: ") + Server.errorString();
        return;
    }
    const QDeadlineTimer deadline(StartLimitMs);
    QByteArray written;
    while (!written.contains('\n') && Server.state() == QProcess::Running &&
           Server.waitForReadyRead(int(deadline.remainingTime()))) {
        written += Server.readAllStandardOutput();
    }
    written += Server.readAllStandardOutput();
    bool valid = false;
    const int number = written.trimmed().toInt(&valid);
    if (!written.contains('\n') || !valid) {
        Why = QStringLiteral("Xvfb gave no display number");
        Server.kill();
        Server.waitForFinished();
        return;
    }
    DisplayName = u':' + QString::number(number);
}

XvfbServer::~XvfbServer() {
    if (Server.state() != QProcess::NotRunning) {
        Server.terminate();
        if (!Server.waitForFinished(10000)) {
            Server.kill();
            Server.waitForFinished();
        }
    }
}

} // namespace vrx::test
