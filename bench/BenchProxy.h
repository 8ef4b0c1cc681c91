#pragma once

#include <QProcess>
#include <QString>

namespace vrx::bench {

// delay_proxy.py in front of a server: connections to Host() see the given round-trip time,
// while the loopback interface itself stays as it is for everything else on the machine.
class DelayProxy {
public:
    DelayProxy() = default;
    ~DelayProxy();
    DelayProxy(const DelayProxy &) = delete;
    DelayProxy &operator=(const DelayProxy &) = delete;

    // targetPort: the server's port on 127.0.0.1. False, with Error() set, when it did not start.
    bool Start(quint16 targetPort, int roundTripMs);
    QString Host() const { return QStringLiteral("127.0.0.1:%1").arg(Port); }
    QString Error() const { return Problem; }

private:
    QProcess Process;
    quint16 Port = 0;
    QString Problem;
};

} // namespace vrx::bench
