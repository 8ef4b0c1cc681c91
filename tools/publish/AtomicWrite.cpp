#include "publish/AtomicWrite.h"

#include "publish/Cli.h"

#include <QSaveFile>

namespace vrx::publish {

void WriteFileAtomically(const QString &path, const QByteArray &bytes) {
    QSaveFile file(path);
    // QSaveFile notes a failed write and then refuses to commit; flush() makes a full disk
    // show up here, with its reason, rather than as a bare failed commit.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.flush() ||
        !file.commit()) {
        throw Failure(QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
    }
}

} // namespace vrx::publish
