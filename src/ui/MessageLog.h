#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QStringList>
#include <QTimer>

class QPlainTextEdit;

namespace vrx {

// The message log as the player sees it. During an update lines can come by the thousand a
// second, and laying each one out on its own costs more than the update itself; so they are
// collected and shown together, in order, at most about 30 times a second.
class MessageLog : public QObject {
    Q_OBJECT
public:
    explicit MessageLog(QPlainTextEdit *memo);

    void Add(const QString &line);
    void Clear();
    // Shows the waiting lines now, for a box that is about to cover the window.
    void Flush();
    bool HasPending() const { return !Pending.isEmpty(); }

    // Lines kept in the log; older ones give way, so a flood cannot eat the memory.
    static constexpr int MaxLines = 5000;
    // Shortest time between two layouts of the log.
    static constexpr int FlushIntervalMs = 33;

private:
    int WrappedLineCount(const QString &line) const;

    QPlainTextEdit *Memo;
    QStringList Pending;
    QTimer FlushTimer;
    QElapsedTimer SinceFlush;
    int DisplayLines = 0;
    bool ScrollBarShown = false;
};

} // namespace vrx
