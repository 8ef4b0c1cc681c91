#include "ui/MessageLog.h"

#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextLayout>

namespace vrx {

namespace {

// Past this many displayed lines the log gets its scroll bar, and keeps it.
constexpr int LinesWithoutScrollBar = 12;

} // namespace

MessageLog::MessageLog(QPlainTextEdit *memo) : QObject(memo), Memo(memo) {
    Memo->setMaximumBlockCount(MaxLines);
    FlushTimer.setSingleShot(true);
    // A coarse timer may fire early, and the interval is the promise.
    FlushTimer.setTimerType(Qt::PreciseTimer);
    connect(&FlushTimer, &QTimer::timeout, this, &MessageLog::Flush);
}

void MessageLog::Add(const QString &line) {
    Pending << line;
    if (Pending.size() > MaxLines) {
        Pending.removeFirst(); // the log would drop it at once anyway
    }
    if (!FlushTimer.isActive()) {
        // The first line after a quiet spell shows at once; a burst waits for the interval.
        const qint64 since = SinceFlush.isValid() ? SinceFlush.elapsed() : FlushIntervalMs;
        FlushTimer.start(int(qMax<qint64>(0, FlushIntervalMs - since)));
    }
}

void MessageLog::Clear() {
    FlushTimer.stop();
    Pending.clear();
    Memo->clear();
    DisplayLines = 0;
}

int MessageLog::WrappedLineCount(const QString &line) const {
    const qreal margin = Memo->document()->documentMargin();
    const qreal width = Memo->contentsRect().width() - 2 * margin;
    QTextLayout layout(line, Memo->font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    int count = 0;
    for (QTextLine textLine = layout.createLine(); textLine.isValid();
         textLine = layout.createLine()) {
        textLine.setLineWidth(width);
        ++count;
    }
    layout.endLayout();
    return qMax(count, 1);
}

void MessageLog::Flush() {
    FlushTimer.stop();
    SinceFlush.start();
    if (Pending.isEmpty()) {
        return;
    }
    // Once the scroll bar is on it stays on, so the lines need no more measuring.
    for (qsizetype index = 0; !ScrollBarShown && index < Pending.size(); ++index) {
        DisplayLines += WrappedLineCount(Pending.at(index));
        if (DisplayLines > LinesWithoutScrollBar) {
            Memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
            ScrollBarShown = true;
        }
    }
    Memo->appendPlainText(Pending.join(u'\n'));
    Pending.clear();
    Memo->verticalScrollBar()->setValue(Memo->verticalScrollBar()->maximum());
}

} // namespace vrx
