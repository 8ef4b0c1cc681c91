/*
 * Hashes a staged launcher from disk and, given a key, checks its signature. Open must succeed
 * before StillIntact, which compares the entry now under the staged name with the open file, then
 * reads that file again. The destructor removes the file unless Release came first.
 */
#include "download/StagedLauncher.h"

#include "platform/SystemError.h"
#include "trust/Sha256.h"
#include "trust/Signature.h"

namespace vrx {

Result<QByteArray> DigestOfLauncher(const ReadOnlyFile &file, const QByteArray &signature,
                                    const std::optional<PublicKey> &key) {
    vrx::Sha256 digest;
    SignatureCheck check;
    // One read feeds both, so the digest returned is of the very bytes the signature was checked
    // over.
    if (const int error = file.ReadAll([&](QByteArrayView piece) {
            digest.Update(piece);
            if (key) {
                check.Update(piece);
            }
        })) {
        return Failure{SystemMessage(error)};
    }
    if (key) {
        if (const Status verified = check.Verify(signature, *key); !verified) {
            return Failure{verified.Error()};
        }
    }
    return digest.Final();
}

StagedLauncher::StagedLauncher(const Folder &appFolder, QByteArray stagedName, QByteArray signature,
                               std::optional<PublicKey> key)
    : App(appFolder.Duplicate()), StagedName(std::move(stagedName)),
      SignatureText(std::move(signature)), Key(std::move(key)) {}

StagedLauncher::~StagedLauncher() {
    // Removal goes by name, so another file that has since taken the name is left alone.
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

Status StagedLauncher::StillIntact() {
    if (!File.IsOpen() || !App.Lookup(StagedName).IsSameEntry(File.Identity())) {
        return Failure{QStringLiteral("the staged launcher was replaced")};
    }
    // What was verified while it streamed is what arrived; what counts is what is on the disk
    // now, right before it is started.
    Result<QByteArray> digest = DigestOfLauncher(File, SignatureText, Key);
    if (!digest) {
        return Failure{digest.Error()};
    }
    // Reached only on success: after a failed check Digest() still gives its earlier value.
    Sha256 = *digest;
    return {};
}

} // namespace vrx
