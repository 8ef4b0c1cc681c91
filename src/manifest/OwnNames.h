#pragma once

#include <QByteArray>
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
inline const QByteArray Manifest = QByteArrayLiteral("vrxupdate.xml");
inline const QByteArray SettingsFolder = QByteArrayLiteral("basevrx");
inline const QByteArray Settings = QByteArrayLiteral("vrxsetup.ini");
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

} // namespace vrx
