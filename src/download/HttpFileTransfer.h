#pragma once

#include "download/BodyChain.h"
#include "download/DownloadSink.h"
#include "download/HttpTransfer.h"
#include "download/TransferProgress.h"
#include "net/HttpClient.h"

#include <memory>

namespace vrx {

class LauncherSignatureCheck;

// One file on its way: the request, the sink beside its target and the checks of its body,
// running from the moment it is started until its turn completes it (or it is dropped).
class HttpTransfer::FileTransfer : public PendingDownload {
public:
    FileTransfer(HttpTransfer &owner, const DownloadJob &job, bool shown);
    ~FileTransfer() override;

    bool IsFinished() const override { return Kept || !Get || Get->IsFinished(); }
    void WhenFinished(std::function<void()> notify) override { Notify = std::move(notify); }
    DownloadOutcome Complete() override;

    // Finds the target and makes the staging file beside it now, rather than when the answer
    // begins: a file fetched ahead is bound to the folder it was fetched for. Fails with the
    // reason when that cannot be done.
    Status Prepare() { return Sink.Prepare(); }
    // Sends the request: the partial file of an earlier attempt is looked at first. One that
    // already holds the whole body needs none.
    void Start();

private:
    // Asks for the body from where the partial file ends (from its start without one).
    void Send();
    // The partial file did not fit what the server holds: it goes, and the body is asked for
    // whole, once.
    void AskForWhole();
    void Finished();
    // Until the transfer is over, a second request for the whole body included.
    HttpGetResult WaitForBody();

    HttpTransfer &Owner;
    const DownloadJob Job;
    const bool IsLauncher;
    // Where a new launcher waits for the hand-off; shared with the sink that writes it there.
    std::shared_ptr<const Folder> App;
    DownloadSink Sink;
    TransferProgress Progress;
    BodyChain Chain;
    const LauncherSignatureCheck *Signature = nullptr;
    std::unique_ptr<PendingGet> Get;
    // The request that the whole body replaced: it is told of its end from inside its own
    // notice, so it lives on until this transfer goes.
    std::unique_ptr<PendingGet> Replaced;
    std::function<void()> Notify;
    bool AskedWhole = false;
    bool Kept = false; // the partial file held the whole body, and it passed every check
    bool Completed = false;
};

} // namespace vrx
