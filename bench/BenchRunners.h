#pragma once

#include "BenchScenario.h"

#include "core/LauncherState.h"
#include "download/HttpTransfer.h"
#include "net/HttpClient.h"
#include "support/NullView.h"

#include <memory>
#include <optional>

namespace vrx::bench {

// A window that does nothing, so the figures are the transfer chain's alone; it only keeps
// the last line, to say why a run failed.
class SilentView : public test::NullView {
public:
    void AddMsg(const QString &line) override { LastLine = line; }

    QString LastLine;
};

// The launcher's side: each file through HttpTransfer::DownloadFile into a game folder, as a
// manifest section would have it, all on one client for the whole run.
class LauncherSide {
public:
    LauncherSide(const QString &host, const QString &appDir);

    // Nanoseconds for the scenario's files, or nothing (Problem() says why).
    std::optional<qint64> Run(const Scenario &scenario, const QString &gameDir);
    // The same requests on the same client with the bodies dropped: the engine's share.
    std::optional<qint64> RunEngineOnly(const Scenario &scenario);
    QString Problem() const { return View.LastLine; }

private:
    LauncherState State;
    SilentView View;
    std::unique_ptr<HttpClient> Client;
    HttpTransfer Transfer;
};

// The yardstick: one curl process fetching the same list from a config file (curl -K), so
// over one connection. Nanoseconds from its start to its end, or nothing.
std::optional<qint64> RunCurl(const QString &host, const Scenario &scenario, const QString &outDir,
                              const QString &configPath);

} // namespace vrx::bench
