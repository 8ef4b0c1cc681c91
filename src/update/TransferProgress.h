#pragma once

#include <QString>

namespace vrx {

class LauncherView;

// Shows one transfer on the progress bar and, unless it is quiet, announces it in the log
// under the name the file action gave it. A file fetched ahead of its turn is shown only when
// its turn comes: until then its events are noted, and Show() plays them out at once (the
// announcement, and the bar where the transfer has got to), going live from there.
class TransferProgress {
public:
    TransferProgress(LauncherView &view, QString shownName, bool quiet, bool shown = true)
        : View(view), ShownName(std::move(shownName)), Quiet(quiet), Shown(shown) {}

    // The progress events of the transfer; workCountMax is the declared size, 0 when none.
    void IdHTTP1WorkBegin(qint64 workCountMax);
    void IdHTTP1Work(qint64 workCount);
    void IdHTTP1WorkEnd();

    void Show();

private:
    void Announce();

    LauncherView &View;
    QString ShownName;
    bool Quiet;
    bool Shown;
    bool Begun = false;
    bool Ended = false;
    qint64 Maximum = 0;
    qint64 Position = 0;
};

// Kilobytes of the progress line: the nearest whole number, a tie going to the even one.
qint64 RoundedKilobytes(qint64 bytes);

} // namespace vrx
