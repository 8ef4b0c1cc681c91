#include "support/PublishTool.h"

#include <QProcess>
#include <QRegularExpression>

namespace vrx::test {

QStringList ToolRun::ProblemLines() const {
    // Windows ends the tool's lines with CR LF.
    return Out.split(QRegularExpression(QStringLiteral("\r?\n")), Qt::SkipEmptyParts)
        .filter(QRegularExpression(QStringLiteral("^problem: ")));
}

ToolRun RunPublishTool(const QStringList &arguments) {
    QProcess process;
    process.start(qEnvironmentVariable("VRX_PUBLISH_EXE"), arguments);
    ToolRun run;
    if (process.waitForFinished(120000) && process.exitStatus() == QProcess::NormalExit) {
        run.Code = process.exitCode();
    }
    run.Out = QString::fromUtf8(process.readAllStandardOutput());
    run.Err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

} // namespace vrx::test
