#pragma once

#include <QProcess>
#include <QString>

namespace vrx::test {

// A private X server for the tests that need a real display. Xvfb chooses a free display
// number itself and writes it out once it accepts connections (-displayfd), so nothing
// guesses a number or waits on the clock. It is stopped with the object.
class XvfbServer {
public:
    XvfbServer();
    ~XvfbServer();
    XvfbServer(const XvfbServer &) = delete;
    XvfbServer &operator=(const XvfbServer &) = delete;

    bool IsRunning() const { return !DisplayName.isEmpty(); }
    QString Display() const { return DisplayName; } // ":N"
    QString Failure() const { return Why; }         // why it is not running

private:
    QProcess Server;
    QString DisplayName;
    QString Why;
};

} // namespace vrx::test
