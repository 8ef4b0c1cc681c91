#pragma once

#include "settings/IniFile.h"

#include <QString>

namespace vrx {

// The launcher's own keys in section "LAUNCHER" of basevrx/vrxsetup.ini.
class LauncherSettings {
public:
    explicit LauncherSettings(const QString &appDir);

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
};

} // namespace vrx
