#pragma once

#include "core/LauncherState.h"
#include "download/HttpTransfer.h"
#include "net/HttpClient.h"
#include "net/ServerSelection.h"
#include "support/FakeView.h"
#include "support/WholePathDownload.h"

#include <memory>

namespace vrx::test {

// The launcher's collaborators around its transfers: the run's state pointed at an update host
// and an installation folder, a window that records (FakeView or one derived from it), the
// client, the transfer and the server selection.
template <typename ViewType> struct TransferRigOf {
    TransferRigOf(const QString &appDir, const QString &updateHost, const QString &updateKey = {})
        : Client(CreateHttpClient()), Transfer(appDir, View, *Client) {
        State.AppDir = appDir;
        State.UpdatePath = QStringLiteral("/files/update/");
        State.UpdateHost = updateHost;
        Transfer.SetServer({State.UpdateHost, State.UpdatePath});
        // No key: a build for servers that do not sign, as every launcher was before.
        Transfer.SetTrust(UpdateTrust::FromKeyText(updateKey, true));
    }

    // A file at a whole path, as the update actions would fetch it.
    DownloadOutcome DownloadFile(const QString &url, const QString &target, bool quiet,
                                 const QString &shownName = {}) {
        return test::DownloadFile(Transfer, State.AppDir, url, target, quiet, shownName);
    }

    LauncherState State;
    ViewType View;
    std::unique_ptr<HttpClient> Client;
    HttpTransfer Transfer;
    ServerSelection Servers;
};

using TransferRig = TransferRigOf<FakeView>;

} // namespace vrx::test
