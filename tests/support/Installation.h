#pragma once

#include <QDir>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace vrx::test {

// A game installation in a temporary folder: a stand-in game executable that records how
// it was started, basevrx with the game's two configuration files, and optional mods.
class Installation {
public:
    // In a new folder below parentFolder (the system's temporary folder by default).
    explicit Installation(const QString &parentFolder = QString());

    // Spelled as the launcher spells its folder and the paths below it: with the system's
    // own delimiter ("\\" on Windows), which ends the folder.
    QString AppDir() const;
    QString Path(const QString &relative) const {
        return AppDir() + QDir::toNativeSeparators(relative);
    }

    // Writes a stand-in game (a shell script; on Windows a copy of the built stand-in program)
    // that records its arguments (one per line, after a
    // line "cwd=<working folder>") into <AppDir>/<name>.started.
    void AddStandInGame(const QString &name = QStringLiteral("VRX.exe"));
    void AddBaseFolder(); // basevrx with vrxconfig.cfg and autoexec.cfg
    void AddMod(const QString &folder, const QString &modNfo);
    void AddMod(const QString &folder, const QByteArray &modNfo); // bytes as they are
    void WriteSettings(const QString &iniText);                   // basevrx/vrxsetup.ini
    // A stand-in game, configuration files the fix-ups leave alone (so only an update can
    // change anything) and settings at update 33 that name the update host.
    void AddSettledGame(const QString &updateHost);

    // The recorded start of a stand-in game: the working folder, then the arguments.
    QStringList GameStart(const QString &name = QStringLiteral("VRX.exe")) const;

private:
    QTemporaryDir Dir;
};

} // namespace vrx::test
