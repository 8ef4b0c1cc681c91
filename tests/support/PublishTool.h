#pragma once

#include <QString>
#include <QStringList>

namespace vrx::test {

// One run of the built publisher's tool (VRX_PUBLISH_EXE) as a publisher runs it.
struct ToolRun {
    int Code = -1; // -1: it crashed or did not end within two minutes
    QString Out;
    QString Err;

    // Its "problem: " lines, in order.
    QStringList ProblemLines() const;
};

ToolRun RunPublishTool(const QStringList &arguments);

} // namespace vrx::test
