#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

namespace vrx {

// The names of the launcher's own files in the game folder, and the one rule by which a name
// is compared with them. The launcher and the publisher's tool judge by the same rule, so a
// release the tool accepts is never refused by a launcher, and the other way round.
namespace OwnNames {
inline const QByteArray Launcher = QByteArrayLiteral("Launcher.exe");
inline const QByteArray Staged = QByteArrayLiteral("Launcher.exe_");
inline const QByteArray Backup = QByteArrayLiteral("Launcher.exe~");
inline const QByteArray Batch = QByteArrayLiteral("update.bat");
inline const QByteArray Handoff = QByteArrayLiteral("Launcher.handoff");
// There while nothing of an interrupted run can lie in the game folder: a start that finds it
// need not look for leftovers.
inline const QByteArray TidyEnd = QByteArrayLiteral("Launcher.tidy");
inline const QByteArray Manifest = QByteArrayLiteral("vrxupdate.xml");
inline const QByteArray SettingsFolder = QByteArrayLiteral("basevrx");
inline const QByteArray Settings = QByteArrayLiteral("vrxsetup.ini");
// What the launcher keeps to itself right inside the game folder: no update may write, remove
// or move any of them (a new launcher comes only through the signed hand-off), and no
// inventory lists them.
inline const QList<QByteArray> KeptAtRoot = {Launcher, Staged,  Backup,  Batch,
                                             Handoff,  TidyEnd, Manifest};
} // namespace OwnNames

// How a folder's file system tells names apart.
enum class NameRule {
    Exact,        // byte for byte, as most Linux file systems do
    IgnoringCase, // as exFAT, FAT and NTFS do (and a case-folding ext4 folder)
};

// True when the file system would take both names for the same entry. Ignoring case, the
// comparison is wider than any one file system's table: letters are compared both upper-cased
// and case-folded, and trailing dots and blanks, which Windows drops from a name, are ignored.
// A name that might be the same is treated as the same.
bool IsSameName(NameRule rule, const QString &a, const QString &b);
bool IsSameName(NameRule rule, const QByteArray &a, const QByteArray &b);

// What a path below the game folder is to the launcher, judged by its text alone as a file
// system that ignores case would judge it, so that a name which might be one of them is one.
enum class OwnPath {
    None,
    Launcher,       // Launcher.exe
    Kept,           // another of KeptAtRoot
    SettingsFolder, // basevrx, which holds the settings
    Settings,       // basevrx/vrxsetup.ini
};
// gamePath: "/" between names (empty names are passed over), UTF-8 where it is bytes.
OwnPath OwnPathOf(const QString &gamePath);
OwnPath OwnPathOf(QByteArrayView gamePath);

} // namespace vrx
