#pragma once

#include "download/DownloadSink.h"
#include "download/StagedLauncher.h"

#include <QString>

#include <functional>
#include <memory>

namespace vrx {

class Report;

// What a downloaded file is to the launcher, decided once where its target is resolved: an
// ordinary file goes to its target; a new launcher waits beside the running one for the
// hand-off, and only with its publisher's signature.
enum class DownloadRole { Ordinary, Launcher };

// One file to fetch from the update path of the chosen host.
struct DownloadJob {
    QString Url; // below the update path
    DownloadTarget Target;
    DownloadRole Role = DownloadRole::Ordinary;
    QString ShownName; // how the "Downloading: " line names it
    bool Quiet = false;
    // What the manifest declares of the file, when it does: its size in bytes (-1: nothing)
    // and its SHA-256 (empty: nothing). The body must match both before it is installed.
    qint64 ExpectedSize = -1;
    QByteArray ExpectedSha256;
    // Where the transfer's lines and progress go instead of the downloader's own: a body whose
    // failure is not the update's (a patch, fetched whole when it fails) reports through it.
    Report *Reports = nullptr;
};

struct DownloadOutcome {
    bool Saved = false;
    // The folder the file was put in. The file is in place but not yet durable: the caller
    // makes the folder's file system durable once, for all the files of a section.
    Folder WrittenIn;
    // Set when the file was a new launcher: saved beside the running one, it waits for the
    // hand-off, and is removed again if nothing takes it.
    std::unique_ptr<StagedLauncher> Launcher;
};

// A file fetched ahead of its turn. Its body goes through the same checks as any other into a
// staging file beside its target, unseen by the player, and takes the target's place only at
// its turn. Destroying it before then cancels the transfer and drops the staged body (a body
// with a digest may stay, cut off, to be resumed).
class PendingDownload {
public:
    virtual ~PendingDownload() = default;
    virtual bool IsFinished() const = 0;
    // Called from the event loop once the body has arrived or the transfer failed by itself.
    virtual void WhenFinished(std::function<void()> notify) = 0;
    // The file's turn: shows it, waits for the rest of its body, finds its target again and
    // puts it in place. The outcome and the log lines are those DownloadFile would have given.
    virtual DownloadOutcome Complete() = 0;
};

// Fetches one file and saves it at its target. On failure the reason has already been reported.
class FileDownloader {
public:
    virtual ~FileDownloader() = default;
    virtual DownloadOutcome DownloadFile(const DownloadJob &job) = 0;
    // Starts fetching a file before its turn; nothing when it is to be fetched at its turn.
    // The pending download keeps what its job holds (the target's folder and walks) for as long
    // as it lives.
    virtual std::unique_ptr<PendingDownload> Prefetch(const DownloadJob &) { return nullptr; }
    // What the downloads on their way share (their promises of the disk, the threads that make
    // their files durable), for a file written beside them by other means (a file rebuilt from
    // a patch); null when nothing is shared.
    virtual SinkShared *SharedSinks() { return nullptr; }
};

} // namespace vrx
