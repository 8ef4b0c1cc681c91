#include "update/StagedLauncher.h"

#include "platform/SystemError.h"
#include "update/Signature.h"

namespace vrx {

StagedLauncher::StagedLauncher(const Folder &appFolder, QByteArray stagedName, QByteArray signature,
                               std::optional<PublicKey> key)
    : App(appFolder.Duplicate()), StagedName(std::move(stagedName)),
      SignatureText(std::move(signature)), Key(std::move(key)) {}

StagedLauncher::~StagedLauncher() {
    if (!Released && File.IsOpen() && App.Lookup(StagedName).IsSameEntry(File.Identity())) {
        App.RemoveFile(StagedName);
    }
}

Status StagedLauncher::Open() {
    int error = 0;
    File = ReadOnlyFile(App, StagedName, &error);
    if (!File.IsOpen()) {
        return Failure{SystemMessage(error)};
    }
    return {};
}

Status StagedLauncher::StillIntact() const {
    if (!File.IsOpen() || !App.Lookup(StagedName).IsSameEntry(File.Identity())) {
        return Failure{QStringLiteral("the staged launcher was replaced")};
    }
    // What was verified while it streamed is what arrived; what counts is what is on the disk
    // now, right before it is started.
    return VerifyBytes();
}

Status StagedLauncher::VerifyBytes() const {
    if (!Key) {
        return {};
    }
    SignatureCheck check;
    if (const int error = File.ReadAll([&check](QByteArrayView piece) { check.Update(piece); })) {
        return Failure{SystemMessage(error)};
    }
    return check.Verify(SignatureText, *Key);
}

} // namespace vrx
