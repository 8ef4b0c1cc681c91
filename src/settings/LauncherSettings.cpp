#include "settings/LauncherSettings.h"

#include "platform/PathDelim.h"

namespace vrx {

namespace {

const QString Section = QStringLiteral("LAUNCHER");
constexpr qint32 DefaultUpdate = 33;
constexpr qint32 DefaultStallTimeout = 30;

// An empty value counts as unset, so a blanked-out host or key falls back to the build's.
QString ReadOrBuildDefault(const IniFile &file, const QString &key, const QString &buildDefault) {
    const QString value = file.ReadString(Section, key, QString());
    return value.isEmpty() ? buildDefault : value;
}

} // namespace

LauncherSettings::LauncherSettings(const QString &appDir, BuildDefaults defaults)
    : File(appDir + QStringLiteral("basevrx") + PathDelim + QStringLiteral("vrxsetup.ini")),
      Defaults(std::move(defaults)) {}

bool LauncherSettings::ReadAutoStart() const {
    return File.ReadBool(Section, QStringLiteral("AutoStart"), true);
}

void LauncherSettings::WriteAutoStart(bool on) {
    File.WriteBool(Section, QStringLiteral("AutoStart"), on);
}

qint32 LauncherSettings::ReadUpdate() const {
    return File.ReadInteger(Section, QStringLiteral("Update"), DefaultUpdate);
}

void LauncherSettings::WriteUpdate(qint32 value) {
    File.WriteInteger(Section, QStringLiteral("Update"), value);
}

QString LauncherSettings::ReadMod() const {
    return File.ReadString(Section, QStringLiteral("Mod"), QString());
}

void LauncherSettings::WriteMod(const QString &folder) {
    File.WriteString(Section, QStringLiteral("Mod"), folder);
}

QString LauncherSettings::ReadPrimaryHost() const {
    return ReadOrBuildDefault(File, QStringLiteral("PrimaryHost"), Defaults.PrimaryHost);
}

QString LauncherSettings::ReadFallbackHost() const {
    return ReadOrBuildDefault(File, QStringLiteral("FallbackHost"), Defaults.FallbackHost);
}

QString LauncherSettings::ReadUpdateKey() const {
    return ReadOrBuildDefault(File, QStringLiteral("UpdateKey"), Defaults.UpdateKey);
}

} // namespace vrx

namespace vrx {

int LauncherSettings::ReadStallTimeout() const {
    const qint32 seconds =
        File.ReadInteger(Section, QStringLiteral("StallTimeout"), DefaultStallTimeout);
    return seconds > 0 ? seconds : DefaultStallTimeout;
}

} // namespace vrx
