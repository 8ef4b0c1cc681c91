#pragma once

#include <QString>
#include <QtGlobal>

namespace vrx::test {

// A loopback port that is taken but never answers: bound by this object and not listening, so
// a connection to it is refused at once, and no other program can start listening there while
// the test runs.
class DeadPort {
public:
    DeadPort();
    ~DeadPort();
    DeadPort(const DeadPort &) = delete;
    DeadPort &operator=(const DeadPort &) = delete;

    quint16 Port() const { return Number; }
    QString Host() const { return QStringLiteral("127.0.0.1:%1").arg(Number); }

private:
    qintptr Fd = -1;
    quint16 Number = 0;
};

// One such port for the whole test program.
inline const DeadPort &NoAnswer() {
    static const DeadPort port;
    return port;
}

} // namespace vrx::test
