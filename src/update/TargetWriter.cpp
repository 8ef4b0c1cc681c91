#include "update/TargetWriter.h"

#include "platform/Writeback.h"

#include <QDir>
#include <QFileInfo>

namespace vrx {

namespace {

// How much written data may pile up in the system's cache before its way to the disk starts.
constexpr qint64 WritebackStep = 8 * 1024 * 1024;

} // namespace

TargetWriter::TargetWriter(const QString &target) : Target(target), File(target) {
    // A direct write would put a half-written file at the target, the very thing the
    // temporary file beside it is there to avoid.
    File.setDirectWriteFallback(false);
}

TargetWriter::~TargetWriter() {
    if (File.isOpen()) {
        File.cancelWriting();
    }
}

bool TargetWriter::Open() {
    const QString folder = QFileInfo(Target).path();
    if (!QFileInfo(folder).isDir()) {
        Fail(QStringLiteral("The folder %1 does not exist").arg(QDir::toNativeSeparators(folder)));
        return false;
    }
    if (!File.open(QIODevice::WriteOnly)) {
        Fail(File.errorString());
        return false;
    }
    return true;
}

void TargetWriter::Write(QByteArrayView piece) {
    if (Failed || !File.isOpen()) {
        return;
    }
    if (File.write(piece.data(), piece.size()) != piece.size()) {
        Fail(File.errorString());
        return;
    }
    Written += piece.size();
    if (Written - WrittenBack >= WritebackStep && File.flush()) {
        StartWriteback(File.handle(), WrittenBack, Written - WrittenBack);
        WrittenBack = Written;
    }
}

bool TargetWriter::Commit() {
    if (Failed) {
        return false;
    }
    if (!File.commit()) {
        Fail(File.errorString());
        return false;
    }
    return true;
}

void TargetWriter::Fail(const QString &reason) {
    if (!Failed) {
        Failed = reason;
    }
    if (File.isOpen()) {
        File.cancelWriting();
    }
}

} // namespace vrx
