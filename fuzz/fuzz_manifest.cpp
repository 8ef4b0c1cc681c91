// A manifest as a hostile server would write it, checked, read and applied to an installation
// that holds links out of it: whatever the manifest says, nothing outside the installation and
// none of the launcher's own files change. Input: the first byte says whether the manifest
// counts as signed; the rest is the manifest.
#include "FuzzInput.h"
#include "ScratchFolder.h"
#include "support/NullView.h"
#include "support/TreeSnapshot.h"

#include "core/LauncherError.h"
#include "download/DownloadSink.h"
#include "download/FileDownloader.h"
#include "manifest/ManifestReader.h"
#include "platform/Folder.h"
#include "platform/PathInside.h"
#include "platform/TreeRemoval.h"
#include "update/UpdateActions.h"

#include <QCoreApplication>

using namespace vrx;

namespace {

QString Root;
QString Install;
QString Outside;

// Saves what a server would send, through the same sink a real download uses. A new launcher
// would need its publisher's signature, which no fuzzer has: it is refused, as it would be.
class LocalDownloader : public FileDownloader {
public:
    DownloadOutcome DownloadFile(const DownloadJob &job) override {
        if (job.Url.isEmpty() || job.Target.Relative.isEmpty()) {
            return {};
        }
        if (job.Role == DownloadRole::Launcher) {
            return {};
        }
        DownloadSink sink(job.Target);
        if (!sink.Open(2) || !sink.Write("ok") || !sink.Commit(false)) {
            return {};
        }
        return {true, sink.TakeDestination(), nullptr};
    }
};

void Lay(const QString &path, const QByteArray &content) {
    QDir().mkpath(QFileInfo(path).path());
    fuzz::WriteBytes(path, content);
}

// The installation as every run starts it: the launcher's own files, a game, a folder, and
// links that lead out of it and back into it.
void LayOut() {
    const Folder root = Folder::Open(Root);
    RemoveTree(root, "install", false, true);
    Lay(Install + QStringLiteral("Launcher.exe"), "launcher");
    Lay(Install + QStringLiteral("VRX.exe"), "game");
    Lay(Install + QStringLiteral("basevrx/vrxsetup.ini"), "[LAUNCHER]\r\nUpdateKey=k\r\n");
    Lay(Install + QStringLiteral("maps/a.map"), "map");
    QFile::link(Outside, Install + QStringLiteral("out"));
    QFile::link(QStringLiteral("../outside/secret"), Install + QStringLiteral("secret"));
    QFile::link(QStringLiteral("maps"), Install + QStringLiteral("inner"));
}

QMap<QString, QByteArray> OutsideBefore;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
    // The section's files are made durable on a thread of their own, which needs an event loop.
    new QCoreApplication(*argc, *argv);
    Root = fuzz::ScratchFolder("manifest");
    Install = Root + QStringLiteral("install/");
    Outside = Root + QStringLiteral("outside");
    Lay(Outside + QStringLiteral("/secret"), "secret");
    Lay(Outside + QStringLiteral("/maps/keep.map"), "keep");
    OutsideBefore = test::TreeSnapshot(Outside);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0) {
        return 0;
    }
    const bool signedManifest = data[0] & 1;
    const QByteArray manifest(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    LayOut();
    test::NullView view;
    LocalDownloader downloader;
    UpdateActions actions(view, downloader, Install);
    try {
        ManifestSections reader = Manifest::Parse(manifest, signedManifest).Sections();
        while (reader.NextSection()) {
            if (reader.SectionName() == QLatin1String("files") ||
                reader.SectionName() == QLatin1String("zelmod")) {
                actions.StartUpdate(reader, Install);
            }
        }
    } catch (const LauncherError &) {
        // Malformed manifests and element contents end the pass; what ran must still hold.
    }

    if (test::TreeSnapshot(Outside) != OutsideBefore) {
        fuzz::Finding("something outside the installation changed");
    }
    if (fuzz::ReadBytes(Install + QStringLiteral("Launcher.exe")) != "launcher" ||
        fuzz::ReadBytes(Install + QStringLiteral("basevrx/vrxsetup.ini")) !=
            "[LAUNCHER]\r\nUpdateKey=k\r\n" ||
        QFileInfo::exists(Install + QStringLiteral("Launcher.exe_")) ||
        QFileInfo::exists(Install + QStringLiteral("update.bat"))) {
        fuzz::Finding("the launcher's own files changed");
    }
    return 0;
}
