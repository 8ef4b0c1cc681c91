#pragma once

#include "update/DownloadSink.h"
#include "update/StagedLauncher.h"

#include <QString>

#include <memory>

namespace vrx {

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

// Fetches one file and saves it at its target. On failure the reason has already been reported.
class FileDownloader {
public:
    virtual ~FileDownloader() = default;
    virtual DownloadOutcome DownloadFile(const DownloadJob &job) = 0;
};

} // namespace vrx
