#pragma once

#include <QString>

namespace vrx {

class Report;

// Shows one transfer on the progress bar and, unless it is quiet, announces it in the log
// under the name the file action gave it. A file fetched ahead of its turn is shown only when
// its turn comes: until then its events are noted, and Show() plays them out at once (the
// announcement, and the bar where the transfer has got to), going live from there.
class TransferProgress {
public:
    TransferProgress(Report &reports, QString shownName, bool quiet, bool shown = true)
        : Reports(reports), ShownName(std::move(shownName)), Quiet(quiet), Shown(shown) {}

    // The progress events of the transfer; size is the declared size, 0 when none.
    void Started(qint64 size);
    void Advanced(qint64 received);
    void Ended();

    void Show();

private:
    void Announce();

    Report &Reports;
    QString ShownName;
    bool Quiet;
    bool Shown;
    bool Begun = false;
    bool Finished = false;
    bool Announced = false; // the "Downloading: " line was logged
    qint64 Size = 0;
    qint64 Received = 0;
};

// Kilobytes of the progress line: the nearest whole number, a tie going to the even one.
qint64 RoundedKilobytes(qint64 bytes);

} // namespace vrx
