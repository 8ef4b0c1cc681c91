#include "platform/SafeWrite.h"

#include <QFileInfo>
#include <QSaveFile>

namespace vrx {

namespace {

// The rename would happily put a new file in place of a read-only one, and a process with
// administrator rights passes every access test, so the write bits themselves are looked at:
// a file that nobody may write is read-only, as its owner meant it to be.
bool IsReadOnly(const QFileInfo &info) {
    constexpr QFile::Permissions AnyWrite =
        QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther;
    return !info.isWritable() || !(info.permissions() & AnyWrite);
}

} // namespace

std::optional<QString> WriteFileSafely(const QString &path, const QByteArray &content) {
    const QFileInfo info(path);
    if (info.isDir()) {
        return QStringLiteral("Is a directory");
    }
    if (info.exists() && IsReadOnly(info)) {
        return QStringLiteral("Permission denied");
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return file.errorString();
    }
    if (file.write(content) != content.size()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        return reason;
    }
    if (!file.commit()) {
        return file.errorString();
    }
    return std::nullopt;
}

} // namespace vrx
