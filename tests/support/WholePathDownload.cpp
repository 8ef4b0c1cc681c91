#include "support/WholePathDownload.h"

#include "download/HttpTransfer.h"
#include "platform/PathDelim.h"
#include "platform/PathInside.h"
#include "update/OwnFiles.h"

#include <memory>

namespace vrx::test {

DownloadJob WholePathJob(const QString &appDir, const QString &url, const QString &target,
                         bool quiet, const QString &shownName) {
    const qsizetype cut = LastDelimAt(target);
    DownloadJob job;
    job.Url = url;
    job.Target = {std::make_shared<const Folder>(
                      Folder::Open(cut < 0 ? QStringLiteral(".") : target.left(cut + 1))),
                  cut < 0 ? target : target.mid(cut + 1), target, nullptr};
    // Not only the name tells: a link, another letter case or another name of the same file
    // can lead to the launcher too.
    const PathInside place = ResolveInside(*job.Target.Base, job.Target.Relative, true);
    const bool launcher = place.IsInside() && OwnFiles(appDir).RoleOf(place.Parent(), place.Leaf) ==
                                                  OwnFiles::Role::Launcher;
    job.Role = launcher ? DownloadRole::Launcher : DownloadRole::Ordinary;
    job.ShownName = shownName;
    job.Quiet = quiet;
    return job;
}

DownloadOutcome DownloadFile(HttpTransfer &transfer, const QString &appDir, const QString &url,
                             const QString &target, bool quiet, const QString &shownName) {
    return transfer.DownloadFile(WholePathJob(appDir, url, target, quiet, shownName));
}

} // namespace vrx::test
