#include "support/Installation.h"

#include "support/TestFiles.h"

#include <QDir>
#include <QFile>

namespace vrx::test {

Installation::Installation(const QString &parentFolder)
    : Dir((parentFolder.isEmpty() ? QDir::tempPath() : parentFolder) +
          QStringLiteral("/vrx install XXXXXX")) {}

QString Installation::AppDir() const {
    return QDir::toNativeSeparators(Dir.path()) + QDir::separator();
}

void Installation::AddStandInGame(const QString &name) {
#ifdef Q_OS_WIN
    // A real Windows program that keeps the same record (VRX_STANDIN_GAME_EXE).
    QFile::remove(Path(name));
    QFile::copy(qEnvironmentVariable("VRX_STANDIN_GAME_EXE"), Path(name));
    return;
#endif
    const QString script = QStringLiteral("#!/bin/sh\n"
                                          "out=\"$0.started.tmp\"\n"
                                          "echo \"cwd=$(pwd)\" > \"$out\"\n"
                                          "for a in \"$@\"; do echo \"$a\" >> \"$out\"; done\n"
                                          "mv \"$out\" \"$0.started\"\n");
    WriteFile(Path(name), script.toUtf8());
    QFile::setPermissions(Path(name), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                          QFile::ReadGroup | QFile::ExeGroup);
}

void Installation::AddBaseFolder() {
    WriteFile(Path(QStringLiteral("basevrx/vrxconfig.cfg")), "bind w +forward\r\nname player\r\n");
    WriteFile(Path(QStringLiteral("basevrx/autoexec.cfg")), "exec vrxconfig.cfg\r\n");
}

void Installation::AddMod(const QString &folder, const QString &modNfo) {
    WriteFile(Path(QStringLiteral("Mods/") + folder + QStringLiteral("/Mod.nfo")), modNfo.toUtf8());
}

void Installation::AddMod(const QString &folder, const QByteArray &modNfo) {
    WriteFile(Path(QStringLiteral("Mods/") + folder + QStringLiteral("/Mod.nfo")), modNfo);
}

void Installation::AddSettledGame(const QString &updateHost) {
    AddStandInGame();
    WriteFile(Path(QStringLiteral("basevrx/vrxconfig.cfg")), "name player17\r\n");
    WriteFile(Path(QStringLiteral("basevrx/autoexec.cfg")), "exec vrxconfig.cfg\r\naaa\r\n");
    WriteSettings(QStringLiteral("[LAUNCHER]\r\nPrimaryHost=%1\r\nUpdate=33\r\n").arg(updateHost));
}

void Installation::WriteSettings(const QString &iniText) {
    WriteFile(Path(QStringLiteral("basevrx/vrxsetup.ini")), iniText.toUtf8());
}

QStringList Installation::GameStart(const QString &name) const {
    const QString text = QString::fromUtf8(ReadFile(Path(name + QStringLiteral(".started"))));
    QStringList lines = text.split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty()) {
        lines.removeLast();
    }
    return lines;
}

} // namespace vrx::test
