#pragma once

// Inside the platform layer only: the system calls a tree walk is made of. Each half
// (TreeRemovalPosix.cpp, TreeRemovalWin.cpp) holds nothing but the calls; what is walked into,
// what stops a removal and where a walk never goes is decided once, in TreeRemoval.cpp. Every
// call gives 0 or the system's error code.

#include "platform/Folder.h"

#include <QByteArray>

#include <functional>

namespace vrx::trees {

// The mount (on Windows: the volume) a walk stays on.
struct Mount {
    quint64 Id = 0;
    quint64 Device = 0;
    bool Known = false;
};

// One entry of a folder as its listing tells it, completed by Describe where it did not.
struct Listed {
    QByteArray Name;
    EntryInfo::Kind Type = EntryInfo::Kind::Missing; // not following a link; Missing: not told
    bool Described = false;                          // the rest below is known
    bool Plain = false;    // a folder that nothing but the folder mark sets apart
    bool ReadOnly = false; // a file its owner may not write
    qint64 ModifiedMs = 0;
    quint32 Tag = 0; // the system's own mark of what kind of link it is, where listed
};

Mount MountOf(NativeHandle folder);
// Calls each with every entry of folder ("." and ".." left out) until it gives false.
int ForEach(NativeHandle folder, const std::function<bool(Listed &)> &each);
int Describe(NativeHandle folder, Listed &entry);
// Whether the entry is where another mount begins, as far as its name tells.
bool LeavesMount(NativeHandle folder, const Listed &entry, const Mount &walk);

// A folder inside folder, never through a link; with removal, opened to be removed as well.
NativeHandle OpenFolder(NativeHandle folder, const QByteArray &name, bool removal, int *error);
// What an opened folder turned out to be, where only the open tells.
enum class OpenedAs { Walk, OtherMount, NotFolder };
OpenedAs Check(NativeHandle opened, const Mount &walk);
void Close(NativeHandle folder);

// Removes the entry itself (a link, never its target).
int RemoveEntry(NativeHandle folder, const Listed &entry);
// Removes the emptied folder called name in parent, opened as opened (with removal).
int RemoveEmptyFolder(NativeHandle parent, const QByteArray &name, NativeHandle opened);
// Leaves code where the system's callers look for the last error.
void KeepError(int code);

} // namespace vrx::trees
