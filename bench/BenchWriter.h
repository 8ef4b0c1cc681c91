#pragma once

#include <QProcess>
#include <QString>

namespace vrx::bench {

// disk_writer.py writing a large file beside an update, on the same file system.
class DiskWriter {
public:
    DiskWriter() = default;
    ~DiskWriter();
    DiskWriter(const DiskWriter &) = delete;
    DiskWriter &operator=(const DiskWriter &) = delete;

    // Returns once the writer has written its first bytes to path; false, with Error() set,
    // when it did not get that far.
    bool Start(const QString &path, qint64 mebibytes);
    // Waits for the writer to have written everything and removes its file, so the next run
    // starts from the same state; false when it failed.
    bool Finish();
    QString Error() const { return Problem; }

private:
    QProcess Process;
    QString Path;
    QString Problem;
};

} // namespace vrx::bench
