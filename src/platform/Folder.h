#pragma once

#include "platform/NativeHandle.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace vrx {

// What a name inside a folder is. Unless asked to follow it, a symbolic link is reported as
// the link itself, never as what it points to.
struct EntryInfo {
    enum class Kind { Missing, File, Directory, Link, Other };

    Kind Type = Kind::Missing;
    int Error = 0; // why the lookup failed, when Missing
    bool OwnerWritable = false;
    unsigned Mode = 0; // permission bits (on Windows 0666, or 0444 for a read-only entry)
    // Which file it is: device and inode, or on Windows the volume's serial number and the
    // file ID, which no name, case or short form changes. Device also tells which mounted
    // file system (on Windows: which volume) holds the entry.
    quint64 Device = 0;
    quint64 Inode = 0;
    qint64 Size = 0;
    unsigned Links = 0; // names the entry has in the file system
    // Marked hidden or system (Windows' attributes); elsewhere a leading dot in the name is the
    // mark, which callers see in the name itself.
    bool Hidden = false;
    qint64 ModifiedMs = 0; // last change of the content, milliseconds since 1970 (UTC)

    bool Exists() const { return Type != Kind::Missing; }
    bool IsFile() const { return Type == Kind::File; }
    bool IsDirectory() const { return Type == Kind::Directory; }
    bool IsLink() const { return Type == Kind::Link; }
    // A file without its owner's write permission stands for a read-only file, which the
    // manifests' platform never deletes. Root ignores the bit, so it is tested by hand.
    bool IsReadOnlyFile() const { return Type == Kind::File && !OwnerWritable; }
    bool IsSameEntry(const EntryInfo &other) const {
        return Exists() && other.Exists() && Device == other.Device && Inode == other.Inode;
    }
};

// Which folder an open folder is: Identity()'s Device and Inode.
struct FolderKey {
    quint64 Device = 0;
    quint64 Inode = 0;
    bool Known = false; // false when the system could not tell
};

// An open folder. Its operations take single names inside it, so what they act on is decided
// by the folder that was opened, not by a path that could change meanwhile. Every operation
// gives 0 or the system's error code, which the log reports in decimal.
class Folder {
public:
    Folder() = default;
    ~Folder();
    Folder(Folder &&other) noexcept;
    Folder &operator=(Folder &&other) noexcept;
    Folder(const Folder &) = delete;
    Folder &operator=(const Folder &) = delete;

    // Opens the folder at path, following links on the way: whoever chose the path is
    // trusted (a mod folder kept on another disk and linked in is a normal set-up).
    static Folder Open(const QString &path, int *error = nullptr);

    bool IsOpen() const { return Fd != NoHandle; }
    NativeHandle Handle() const { return Fd; }
    // Where the folder lies now, links resolved, as the system names it.
    QByteArray RealPath() const;
    Folder Duplicate() const;
    EntryInfo Identity() const;
    // An open folder stays the same folder wherever it is moved, so which one it is is asked
    // of the system once; comparing it with every file's folder of an update then costs
    // nothing. Like every call here, not for two threads at once on the same folder.
    FolderKey Key() const;
    bool IsSameFolder(const Folder &other) const;
    // True when this folder's file system takes names that differ only in case for one entry
    // (exFAT, FAT, NTFS, a case-folding folder). Always so on Windows; elsewhere asked of the
    // file system itself: an entry's name is looked up with its case swapped, and only an
    // empty folder costs a probe file.
    bool IgnoresCase() const;
    // The names of the entries, as the system stores them ("." and ".." left out); empty when
    // the folder cannot be listed.
    QList<QByteArray> EntryNames() const;

    EntryInfo Lookup(const QByteArray &name, bool followLink = false) const;
    // A folder inside this one, never reached through a link.
    Folder OpenChild(const QByteArray &name, int *error = nullptr) const;
    QByteArray ReadLink(const QByteArray &name, int *error) const;

    int CreateFolder(const QByteArray &name) const;
    // A new empty file, never one that is there already (nor what a link there points to).
    int CreateEmptyFile(const QByteArray &name) const;
    int RemoveFile(const QByteArray &name) const; // also removes a link, never its target
    int RemoveEmptyFolder(const QByteArray &name) const;
    // The Windows move-file call never replaces an existing name, while rename(2) would.
    int MoveWithoutReplacing(const QByteArray &from, const Folder &target,
                             const QByteArray &to) const;
    // Replaces `to` (in `target`) by `from` of this folder in one step.
    int MoveReplacing(const QByteArray &from, const Folder &target, const QByteArray &to) const;
    int HardLink(const QByteArray &from, const QByteArray &to) const;
    int SetPermissions(const QByteArray &name, unsigned mode) const;

private:
    explicit Folder(NativeHandle fd) : Fd(fd) {}
    void Close();
    // The copy of a handle is the same folder.
    Folder WithKeyOf(const Folder &original) &&;

    NativeHandle Fd = NoHandle;
    mutable FolderKey Known;
};

// Whether two names inside one folder name the same entry by that folder's rule for names:
// byte for byte, or with ignoreCase whatever their letter case (case folding covers what every
// case-insensitive file system folds, and a little more, so it never takes two names for
// different that the file system takes for one).
bool SameName(const QByteArray &a, const QByteArray &b, bool ignoreCase);

// The name the system uses for a path or a single name, and back: the one rule by which a path
// becomes bytes above this layer, exact both ways for every name the system gives. On Linux the
// bytes are kept whatever they are (ByteText.h); on Windows a name is its UTF-16 form, in
// UTF-8 here, an unpaired surrogate included. Text for the player is made with ShownText.
QByteArray NativeName(const QString &name);
QString DecodedName(const QByteArray &name);

} // namespace vrx
