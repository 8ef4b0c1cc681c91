#include "game/ConfigFixups.h"

#include "core/Report.h"
#include "game/TextLines.h"
#include "platform/PathDelim.h"
#include "platform/PathEntry.h"
#include "platform/RegularFile.h"

#include <QRandomGenerator>

namespace vrx {

namespace {

QString BaseFile(const QString &appDir, const QString &name) {
    return appDir + QStringLiteral("basevrx") + PathDelim + name;
}

// A folder of that name does not count as the file.
bool FileExists(const QString &path) {
    return LookupPath(path).IsFile();
}

// A FIFO or device where the file should be is never opened: the start would wait on it.
bool RefusedAsSpecial(Report &reports, const QString &path) {
    if (!IsSpecialFile(path)) {
        return false;
    }
    reports.LogLine(QStringLiteral("Error: Not a regular file, left alone: ") + path);
    return true;
}

} // namespace

ConfigFixups::ConfigFixups(QString appDir, Report &reports)
    : AppDir(std::move(appDir)), Reports(reports) {}

Status ConfigFixups::CheckName() {
    const QString path = BaseFile(AppDir, QStringLiteral("vrxconfig.cfg"));
    if (RefusedAsSpecial(Reports, path)) {
        return {}; // nothing for the player to put right: the line says it all
    }
    if (!FileExists(path)) {
        return Failure{QStringLiteral("Error: vrxconfig.cfg not found!")};
    }
    QList<QByteArray> lines = LoadTextLines(path);
    bool changed = false;
    for (QByteArray &line : lines) {
        if (SameTextLine(line, "name player")) {
            // Every line gets a draw of its own; players on one server should not share a name.
            const int number = int(QRandomGenerator::global()->bounded(1, 999));
            line = QByteArrayLiteral("name player") + QByteArray::number(number);
            changed = true;
        }
    }
    if (changed) {
        SaveTextLines(path, lines);
    }
    return {};
}

Status ConfigFixups::CheckAaa() {
    const QString path = BaseFile(AppDir, QStringLiteral("autoexec.cfg"));
    if (RefusedAsSpecial(Reports, path)) {
        return {}; // nothing for the player to put right: the line says it all
    }
    if (!FileExists(path)) {
        return Failure{QStringLiteral("Error: autoexec.cfg not found!")};
    }
    QList<QByteArray> lines = LoadTextLines(path);
    for (const QByteArray &line : lines) {
        if (SameTextLine(line, "aaa")) {
            return {};
        }
    }
    lines.append(QByteArrayLiteral("aaa"));
    SaveTextLines(path, lines);
    return {};
}

} // namespace vrx
