#pragma once

#include <QByteArrayView>
#include <QSaveFile>
#include <QString>

#include <optional>

namespace vrx {

// Receives a downloaded body piece by piece beside its target and puts it in place in one
// atomic rename only when told to, so a failed or refused download leaves the old file
// exactly as it was and no temporary file behind.
class TargetWriter {
public:
    explicit TargetWriter(const QString &target);
    ~TargetWriter();

    TargetWriter(const TargetWriter &) = delete;
    TargetWriter &operator=(const TargetWriter &) = delete;

    // False when the file cannot be created; Failure() then says why.
    bool Open();

    // After a failure further pieces are dropped.
    void Write(QByteArrayView piece);

    // Replaces the target by what was written. False when that failed; Failure() says why.
    bool Commit();

    // Why writing failed, if it did.
    const std::optional<QString> &Failure() const { return Failed; }

private:
    void Fail(const QString &reason);

    QString Target;
    QSaveFile File;
    std::optional<QString> Failed;
    qint64 Written = 0;
    qint64 WrittenBack = 0; // bytes already handed to the disk
};

} // namespace vrx
