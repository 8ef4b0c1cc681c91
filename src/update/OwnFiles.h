#pragma once

#include "manifest/OwnNames.h"
#include "platform/Folder.h"

#include <QByteArray>
#include <QString>

#include <map>
#include <optional>
#include <utility>

namespace vrx {

// The launcher's own files in the installation: itself, its staged and backup copies, the
// hand-off script and its record, a stray manifest, and its settings file, which holds the trusted
// key and the hosts. A manifest comes over plain HTTP, so none of them may be written, removed,
// renamed or created by its actions; the one way in is a new launcher through the signed hand-off.
// What an action would touch is judged by the folder it really lies in, never by how it is spelled,
// and as the file system judges names: an existing entry by what it is, a new name by the
// folder's rule for names, so "LAUNCHER.EXE" on exFAT is the launcher.
class OwnFiles {
public:
    enum class Role {
        Ordinary,
        Launcher,       // the launcher's executable: only the signed hand-off may replace it
        Protected,      // never touched by a manifest action
        SettingsFolder, // holds the settings file: it may not be removed or moved
    };

    explicit OwnFiles(QString appDir) : AppDir(std::move(appDir)) {}

    // entry: what name is in parent (not following a link), when the caller looked it up.
    Role RoleOf(const Folder &parent, const QByteArray &name,
                const EntryInfo *entry = nullptr) const;

    // The launcher's folder and its settings folder are opened once, and how a folder's file
    // system compares names is asked once, until this is called: whenever an action may have
    // moved, removed or made a folder, and at each section's start (a section may follow a
    // change of the game folder's disk, never a single file).
    void ForgetFolders();

    // The launcher's name, and the name its new copy gets beside it.
    static const QByteArray LauncherName;
    static const QByteArray StagedName;

private:
    NameRule RuleOf(const Folder &folder) const;
    const Folder &App() const;
    // The settings folder inside app; not open while there is none.
    const Folder &Settings(const Folder &app) const;
    bool IsSettingsFolder(const Folder &where, const Folder &app) const;
    // entry: what name is in its folder, looked up by the caller.
    bool Names(const QByteArray &name, const EntryInfo &entry, const Folder &ownFolder,
               const QByteArray &ownName, NameRule rule) const;

    QString AppDir;
    mutable std::optional<Folder> OpenApp;
    mutable Folder OpenSettings;
    mutable std::map<std::pair<quint64, quint64>, NameRule> Rules;
};

} // namespace vrx
