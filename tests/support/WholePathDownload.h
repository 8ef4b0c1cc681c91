#pragma once

#include "download/FileDownloader.h"

#include <QString>

namespace vrx {
class HttpTransfer;
}

namespace vrx::test {

// The job the update actions would build for a file given as a whole path: its folder opened as
// it is, and whether it is the launcher judged by where the path leads, as the actions judge it.
DownloadJob WholePathJob(const QString &appDir, const QString &url, const QString &target,
                         bool quiet, const QString &shownName = {});

// That job, downloaded.
DownloadOutcome DownloadFile(HttpTransfer &transfer, const QString &appDir, const QString &url,
                             const QString &target, bool quiet, const QString &shownName = {});

} // namespace vrx::test
