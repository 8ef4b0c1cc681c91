#include "download/HttpFileTransfer.h"

#include <limits>

namespace vrx {

// A new launcher cannot overwrite the running one: it waits beside it for the hand-off.
HttpTransfer::FileTransfer::FileTransfer(HttpTransfer &owner, const DownloadJob &job, bool shown)
    : Owner(owner), Job(job), IsLauncher(job.Role == DownloadRole::Launcher),
      App(std::make_shared<const Folder>(IsLauncher ? Folder::Open(owner.AppDir) : Folder())),
      Sink(IsLauncher ? owner.StagedTarget(App) : job.Target,
           IsLauncher ? QByteArray() : ResumeName(job), &owner.Space, job.ExpectedSize),
      Progress(owner.ReportsOf(job), job.ShownName, job.Quiet, shown),
      Chain(Progress, &Sink, job.ExpectedSize) {
    Signature = Owner.AddChecks(Chain, Job, IsLauncher);
}

HttpTransfer::FileTransfer::~FileTransfer() {
    if (Completed) {
        return;
    }
    Get.reset(); // cancels the transfer, so nothing more reaches the sink
    // Only a body a digest will vouch for stays; a whole one only once it has passed, so the
    // next attempt needs no request for it.
    Sink.KeepPartial(Kept ? -1 : Job.ExpectedSize);
}

void HttpTransfer::FileTransfer::Start() {
    if (Sink.IsResumable()) {
        (void)Sink.Prepare(); // to know how much an earlier attempt brought; a failure shows later
        // Asking for the bytes after the last would get a 416: they are judged where they lie.
        if (Sink.Existing() > 0 && Sink.Existing() == Job.ExpectedSize) {
            Kept = !Chain.JudgeKept();
            if (Kept) {
                return;
            }
            AskForWhole(); // what was kept is not the file after all
            return;
        }
    }
    Send();
}

void HttpTransfer::FileTransfer::Send() {
    Get = Owner.Client.Start({Owner.RequestAddress(Job.Url), std::numeric_limits<qint64>::max(),
                              Sink.Existing() > 0 ? Sink.Existing() : -1},
                             Chain.Handlers());
    Get->WhenFinished([this] { Finished(); });
}

void HttpTransfer::FileTransfer::AskForWhole() {
    AskedWhole = true;
    Sink.Restart();
    Replaced = std::move(Get);
    Send();
}

void HttpTransfer::FileTransfer::Finished() {
    // A body fetched ahead is asked for again as soon as the first answer showed it must be.
    if (Chain.WantsWholeBody() && !AskedWhole) {
        AskForWhole();
        return;
    }
    if (Notify) {
        Notify();
    }
}

HttpGetResult HttpTransfer::FileTransfer::WaitForBody() {
    for (;;) {
        PendingGet *waited = Get.get();
        HttpGetResult result = waited->Wait();
        if (waited != Get.get()) {
            continue; // its end asked for the whole body meanwhile
        }
        if (!Chain.WantsWholeBody() || AskedWhole) {
            return result;
        }
        AskForWhole();
    }
}

DownloadOutcome HttpTransfer::FileTransfer::Complete() {
    Completed = true;
    Progress.Show();
    if (Kept) {
        return Owner.Install(Sink, Job.Target.Path, IsLauncher, Signature, *App,
                             Owner.ReportsOf(Job));
    }
    const HttpGetResult result = WaitForBody();
    if (const auto lines = Chain.Judge(result, Owner.Address(Job.Url),
                                       QStringLiteral("Error: 404: File not found."))) {
        if (!result.Exchange) {
            Sink.KeepPartial(); // cut off on the way: the next attempt asks for the rest
        }
        return Owner.Fail(*lines, Owner.ReportsOf(Job));
    }
    return Owner.Install(Sink, IsLauncher ? Owner.StagedTarget(App).Path : Job.Target.Path,
                         IsLauncher, Signature, *App, Owner.ReportsOf(Job));
}

} // namespace vrx
