#include "BenchWriter.h"

#include <QDeadlineTimer>
#include <QFile>

namespace vrx::bench {

namespace {

constexpr int WriterLimitMs = 10 * 60 * 1000;

} // namespace

DiskWriter::~DiskWriter() {
    if (Process.state() != QProcess::NotRunning) {
        Process.kill();
        Process.waitForFinished(30000);
    }
    if (!Path.isEmpty()) {
        QFile::remove(Path);
    }
}

bool DiskWriter::Start(const QString &path, qint64 mebibytes) {
    Path = path;
    Process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    Process.start(
        QStringLiteral("python3"),
        {QStringLiteral(VRX_BENCH_SOURCE_DIR "/disk_writer.py"), path, QString::number(mebibytes)});
    const QDeadlineTimer deadline(WriterLimitMs);
    QByteArray said;
    while (!said.contains("writing\n") && Process.state() != QProcess::NotRunning &&
           !deadline.hasExpired()) {
        Process.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())));
        said += Process.readAllStandardOutput();
    }
    if (!said.contains("writing\n")) {
        Problem = QStringLiteral("the disk writer did not start: ") + QString::fromUtf8(said);
        return false;
    }
    return true;
}

bool DiskWriter::Finish() {
    const bool finished = Process.waitForFinished(WriterLimitMs) &&
                          Process.exitStatus() == QProcess::NormalExit && Process.exitCode() == 0;
    if (!finished) {
        Problem = QStringLiteral("the disk writer failed");
    }
    const bool removed = QFile::remove(Path);
    Path.clear();
    return finished && removed;
}

} // namespace vrx::bench
