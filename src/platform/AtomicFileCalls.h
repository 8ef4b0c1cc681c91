#pragma once

// Inside the platform layer only: the system calls an atomic replace is made of. Each half
// (AtomicFilePosix.cpp, AtomicFileWin.cpp) holds nothing but the calls; which file may be
// written, in what order the bytes and the name reach the disk and what is cleaned up is
// decided once, in AtomicFile.cpp. Every call gives 0 or the system's error code.

#include "platform/Folder.h"

#include <QByteArray>
#include <QByteArrayView>

namespace vrx::files {

// What each system can do, which the rules ask before they ask for it.
// Permission bits that a new file takes over from the one it replaces.
extern const bool HasModes;
// A file without a name that is given one only at its commit (O_TMPFILE).
extern const bool HasAnonymousFiles;
// A file renamed through its open handle, so that the file taking the target's name is the
// one written, whatever happened to its temporary name meanwhile. Where the system renames
// only by name, the file is closed first, so a write error it reports late stops the commit.
extern const bool RenamesOpenFiles;
// A file removed through its open handle rather than by its name.
extern const bool RemovesOpenFiles;

// The modes a new file gets when no old one hands its own on.
inline constexpr unsigned NewFileMode = 0666;

// A new file in folder with no name, or NoHandle; *unsupported when the file system makes none.
NativeHandle CreateAnonymous(const Folder &folder, unsigned mode, int *error, bool *unsupported);
// A new file of that name, for reading and writing, held by nobody else; a name that is
// taken fails (NameTaken).
NativeHandle CreateNamed(const Folder &folder, const QByteArray &name, unsigned mode, int *error);
bool NameTaken(int error);
// The file of that name, made when missing, for reading and writing, never through a link
// and never waiting on a special file. Another process holding it may make this fail.
NativeHandle OpenToResume(const Folder &folder, const QByteArray &name, unsigned mode, int *error);
// Holds the open file for this process alone; Busy when another one holds it.
int HoldAlone(NativeHandle file);
// The existing file of that name, for writing in place, never through a link.
NativeHandle OpenToRewrite(const Folder &folder, const QByteArray &name, int *error);
// Whether the system refused to make a new file because of the folder's permissions.
bool IsPermissionError(int error);
// 0 when this process may write the entry called name (a link itself, not followed), else
// the system's reason: a read-only disk says so, so the player does not look for the fault in
// the permissions.
int WriteRefusal(const Folder &folder, const QByteArray &name);

EntryInfo Describe(NativeHandle file);
// Gives the new permissions to the file, past any mask the system applies at creation.
int SetMode(NativeHandle file, unsigned mode);
// Writes what the system takes of piece in one call, at offset, or at the file's position when
// offset is negative; *written how much. Nothing written is an error.
int WriteSome(NativeHandle file, QByteArrayView piece, qint64 offset, qint64 *written);
// Up to size bytes at offset into buffer; at the end of the file no error and *count 0.
int ReadAt(NativeHandle file, char *buffer, qint64 size, qint64 offset, qint64 *count);
int SetSize(NativeHandle file, qint64 size);
// Makes room for size bytes from the start, so that writing them cannot run out of space.
int Reserve(NativeHandle file, qint64 size);
// Moves the file's position to its end; *size where that is.
int SeekToEnd(NativeHandle file, qint64 *size);
int SeekToStart(NativeHandle file);
// Waits until the file's bytes are on the disk.
int SyncData(NativeHandle file);
// Starts writing the file's bytes from offset on, length of them, to the disk and returns
// without waiting for them, where the system can; nothing happens where it cannot. Only a
// head start for the SyncData that follows, which still reports every write error.
void StartWriteBack(NativeHandle file, qint64 offset, qint64 length);
int Close(NativeHandle file);
// Gives the anonymous file a name in folder; a name that is taken fails (NameTaken).
int GiveName(NativeHandle file, const Folder &folder, const QByteArray &name);
// Puts the file (open, or closed where RenamesOpenFiles is false) called temporaryName in
// from in place of name in into, replacing it in one step.
int PutInPlace(NativeHandle file, const Folder &from, const QByteArray &temporaryName,
               const Folder &into, const QByteArray &name);
// Makes the rename that put the file in place durable: through the folder, or where the system
// writes its journal with a file's flush, through the file, still open.
int SyncPlacement(NativeHandle file, const Folder &folder);
// Removes the open file through its handle (RemovesOpenFiles).
void RemoveOpen(NativeHandle file);

} // namespace vrx::files
