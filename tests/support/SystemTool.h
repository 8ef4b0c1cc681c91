#pragma once

#include <QString>
#include <QStringList>

namespace vrx::test {

// Runs a system tool (mount, losetup, mkfs...) to its end; true when it exited with 0. Its
// merged output goes to *output, for the skip or failure message. The wait is generous: the
// tools that set up a fixture must not fail the test only because the machine is busy.
bool RunSystemTool(const QString &program, const QStringList &arguments, QString *output = nullptr);

} // namespace vrx::test
