/*
 * Keeps a delay_proxy.py process running for as long as its DelayProxy lives. Start() picks the
 * port that Host() reports, so Host() is of use only after Start() has returned true.
 */
#include "BenchProxy.h"

#include "support/PythonHttpServer.h"

#include <QDeadlineTimer>

namespace vrx::bench {

DelayProxy::~DelayProxy() {
    // Killed and then waited for, so the child is reaped before the QProcess member is destroyed.
    if (Process.state() != QProcess::NotRunning) {
        Process.kill();
        Process.waitForFinished(5000);
    }
}

bool DelayProxy::Start(quint16 targetPort, int roundTripMs) {
    Port = test::FreeLoopbackPort();
    Process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    Process.start(QStringLiteral("python3"),
                  {QStringLiteral(VRX_BENCH_SOURCE_DIR "/delay_proxy.py"), QString::number(Port),
                   QStringLiteral("127.0.0.1"), QString::number(targetPort),
                   QString::number(roundTripMs)});
    const QDeadlineTimer deadline(20000);
    QByteArray said;
    // The script's "listening" line is the sign that connections can be made. The wait ends early
    // if the script exits, and after 20 s at the latest.
    while (!said.contains("listening\n") && Process.state() != QProcess::NotRunning &&
           !deadline.hasExpired()) {
        // The floor of 1 ms covers a deadline that passes between the loop's test and this call.
        Process.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())));
        said += Process.readAllStandardOutput();
    }
    if (!said.contains("listening\n")) {
        Problem = QStringLiteral("the delay proxy did not start: ") + QString::fromUtf8(said);
        return false;
    }
    return true;
}

} // namespace vrx::bench
