// The settings file's reader and writer: any file reads without harm, and a value written reads
// back as it was, without touching the other entries. Input: the file's bytes, a NUL, the value
// (its bytes, by the rule for names, so a value that is not UTF-8 must come back as well).
#include "FuzzInput.h"
#include "ScratchFolder.h"

#include "core/LauncherError.h"
#include "platform/ByteText.h"
#include "settings/IniFile.h"

using namespace vrx;

namespace {

QString Path;

bool BreaksLines(const QString &text) {
    return text.contains(u'\r') || text.contains(u'\n');
}

// What the reading rules make of a value: no blanks around it, no enclosing pair of quotes, at
// most 2047 characters. Only values the rules leave alone can be expected back unchanged.
bool ReadsBackUnchanged(const QString &value) {
    const auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    if (value.size() > 2047 ||
        (!value.isEmpty() && (blank(value.front()) || blank(value.back())))) {
        return false;
    }
    const bool quoted = value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') &&
                        value.back() == value.front();
    return !quoted;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    Path = fuzz::ScratchFolder("inifile") + QStringLiteral("vrxsetup.ini");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QList<QByteArray> parts = fuzz::Parts(data, size, '\0', 2);
    fuzz::WriteBytes(Path, parts[0]);
    const QString value = TextFromBytes(parts[1]);
    IniFile file(Path);
    const QString section = QStringLiteral("LAUNCHER");
    const QString other = file.ReadString(section, QStringLiteral("Update"), QStringLiteral("-"));
    file.ReadInteger(section, QStringLiteral("AutoStart"), 1);

    try {
        file.WriteString(section, QStringLiteral("Mod"), value);
    } catch (const LauncherError &) {
        if (!BreaksLines(value)) {
            fuzz::Finding("a plain value could not be written");
        }
        if (fuzz::ReadBytes(Path) != parts[0]) {
            fuzz::Finding("a refused write changed the file");
        }
        return 0;
    }
    if (BreaksLines(value)) {
        fuzz::Finding("a value with a line break was written");
    }
    if (ReadsBackUnchanged(value) &&
        file.ReadString(section, QStringLiteral("Mod"), QStringLiteral("<none>")) != value) {
        fuzz::Finding("the value read back differs");
    }
    if (file.ReadString(section, QStringLiteral("Update"), QStringLiteral("-")) != other) {
        fuzz::Finding("writing one entry changed another");
    }
    return 0;
}
