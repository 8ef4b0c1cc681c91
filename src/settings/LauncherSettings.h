#pragma once

#include "settings/IniFile.h"

#include <QString>

namespace vrx {

// What the build configures for the publisher: the update hosts and the key, each a default
// that vrxsetup.ini may override, and whether the build serves servers that do not sign.
struct BuildDefaults {
    QString PrimaryHost;
    QString FallbackHost;
    QString UpdateKey;
    bool AllowUnsigned = false;
};

// The launcher's own keys in section "LAUNCHER" of basevrx/vrxsetup.ini.
class LauncherSettings {
public:
    explicit LauncherSettings(const QString &appDir, BuildDefaults defaults = {});

    const QString &FilePath() const { return File.Path(); }

    bool ReadAutoStart() const;   // default on
    void WriteAutoStart(bool on); // "1" / "0"
    qint32 ReadUpdate() const;    // default 33
    void WriteUpdate(qint32 value);
    QString ReadMod() const; // default empty
    void WriteMod(const QString &folder);

    // Update hosts ("host" or "host:port", IPv6 in brackets) and the public key that signs
    // launcher builds; the defaults are the publisher's build options.
    QString ReadPrimaryHost() const;
    QString ReadFallbackHost() const;
    QString ReadUpdateKey() const;
    // Seconds a transfer may go without receiving a byte; default 30.
    int ReadStallTimeout() const;

private:
    IniFile File;
    BuildDefaults Defaults;
};

} // namespace vrx
