#pragma once

#include <QString>

namespace vrx {

// One file fetched from the update path of the chosen host and saved at target.
// Gives true when the file was written; on false the failure has already been logged.
class FileDownloader {
public:
    virtual ~FileDownloader() = default;
    virtual bool DownloadFile(const QString &url, const QString &target, bool quiet) = 0;
};

} // namespace vrx
