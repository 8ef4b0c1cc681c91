#include "platform/Process.h"

#include <QFileInfo>
#include <QProcess>

namespace vrx {

Status StartDetached(const QString &program, const QStringList &arguments,
                     const QString &workingFolder) {
    // QProcess would search PATH for a bare name; the launcher always means a file path.
    const QFileInfo info(program);
    if (!info.exists()) {
        return Failure{QStringLiteral("%1: No such file or directory").arg(program)};
    }
    if (!info.isFile()) {
        return Failure{QStringLiteral("%1: Not a file").arg(program)};
    }
    QProcess process;
    process.setProgram(info.absoluteFilePath());
    process.setArguments(arguments);
    process.setWorkingDirectory(workingFolder);
    process.setStandardInputFile(QProcess::nullDevice());
    if (!process.startDetached()) {
        return Failure{process.errorString()};
    }
    return {};
}

} // namespace vrx
