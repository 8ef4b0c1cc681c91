// The two fix-ups of the game's configuration files: any content is handled, every line that is
// not the default player name comes back byte for byte, and autoexec.cfg ends up with its line.
// Input: vrxconfig.cfg's bytes, a NUL, autoexec.cfg's bytes.
#include "FuzzInput.h"
#include "ScratchFolder.h"
#include "support/NullView.h"

#include "core/LauncherError.h"
#include "game/ConfigFixups.h"
#include "game/TextLines.h"

using namespace vrx;

namespace {

QString AppDir;

bool IsNumberedName(const QByteArray &line) {
    if (!line.startsWith("name player") || line.size() == 11) {
        return false;
    }
    for (qsizetype i = 11; i < line.size(); ++i) {
        if (line[i] < '0' || line[i] > '9') {
            return false;
        }
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    AppDir = fuzz::ScratchFolder("configfixups");
    QDir().mkpath(AppDir + QStringLiteral("basevrx"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QList<QByteArray> parts = fuzz::Parts(data, size, '\0', 2);
    const QString config = AppDir + QStringLiteral("basevrx/vrxconfig.cfg");
    const QString autoexec = AppDir + QStringLiteral("basevrx/autoexec.cfg");
    fuzz::WriteBytes(config, parts[0]);
    fuzz::WriteBytes(autoexec, parts[1]);
    test::NullView view;
    ConfigFixups fixups(AppDir, view);
    try {
        (void)fixups.CheckName();
        (void)fixups.CheckAaa();
    } catch (const LauncherError &) {
        fuzz::Finding("a fix-up failed on a writable file");
    }

    const QList<QByteArray> before = SplitTextLines(parts[0]);
    const QList<QByteArray> after = SplitTextLines(fuzz::ReadBytes(config));
    if (before.size() != after.size()) {
        fuzz::Finding("vrxconfig.cfg lost or gained lines");
    }
    for (qsizetype i = 0; i < before.size() && i < after.size(); ++i) {
        const bool named = SameTextLine(before[i], "name player");
        if (named ? !IsNumberedName(after[i]) : after[i] != before[i]) {
            fuzz::Finding("a line of vrxconfig.cfg changed that should not have");
        }
    }
    bool hasLine = false;
    for (const QByteArray &line : SplitTextLines(fuzz::ReadBytes(autoexec))) {
        hasLine = hasLine || SameTextLine(line, "aaa");
    }
    if (!hasLine) {
        fuzz::Finding("autoexec.cfg lacks its line");
    }
    return 0;
}
