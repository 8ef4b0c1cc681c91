#pragma once

#include "download/FileDownloader.h"
#include "manifest/PatchElement.h"
#include "platform/Result.h"

#include <optional>
#include <vector>

namespace vrx {

class Report;

// A file brought up to date through a patch against the bytes the player already has, rather
// than fetched whole. The installed file must have a patch's base digest; the patch comes
// through the normal chain (its size and digest checked as it streams, resumable) into a file
// beside the target; the new file is rebuilt beside the old one, held to its own size and
// digest, and put in place atomically as any download is. Whatever goes wrong, one line says
// why ("Patch not used for <name>: <reason>") and the caller fetches the file whole.
class PatchedDownload {
public:
    PatchedDownload(Report &reports, FileDownloader &downloader)
        : Reports(reports), Downloader(downloader) {}

    // The file of job in place through one of its patches; nothing when no patch was used
    // (the reason logged). job must carry the file's size and digest from a signed manifest.
    std::optional<DownloadOutcome> Apply(const DownloadJob &job,
                                         const std::vector<PatchElement> &patches);

    // The name the patch waits under beside its target until the rebuild is done: a later
    // start that finds it whole rebuilds from it without fetching it again.
    static QByteArray StagedName(const PatchElement &patch);

private:
    Result<DownloadOutcome> Try(const DownloadJob &job, const std::vector<PatchElement> &patches);

    Report &Reports;
    FileDownloader &Downloader;
};

} // namespace vrx
