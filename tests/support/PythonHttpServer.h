#pragma once

#include <QProcess>
#include <QString>

namespace vrx::test {

// A web server nobody here wrote: python3 -m http.server on 127.0.0.1 and a free port,
// serving one folder. Stopped when this object goes.
class PythonHttpServer {
public:
    PythonHttpServer() = default;
    ~PythonHttpServer();

    PythonHttpServer(const PythonHttpServer &) = delete;
    PythonHttpServer &operator=(const PythonHttpServer &) = delete;

    // Starts the server and waits until it accepts connections. False (with Error() set) when
    // python3 is missing or the server did not come up.
    bool Start(const QString &folder);

    quint16 Port() const { return PortNumber; }
    QString Host() const { return QStringLiteral("127.0.0.1:%1").arg(PortNumber); }
    QString Error() const { return Problem; }

private:
    QProcess Process;
    quint16 PortNumber = 0;
    QString Problem;
};

// A port on 127.0.0.1 with nothing listening on it at the moment of the call.
quint16 FreeLoopbackPort();

} // namespace vrx::test
