#pragma once

#include "platform/Folder.h"
#include "platform/ReadOnlyFile.h"
#include "trust/PublicKey.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace vrx {

// Reads a launcher's bytes as they lie on disk now: their SHA-256, once they verify against the
// signature when a key is given (without one they are taken as they are).
Result<QByteArray> DigestOfLauncher(const ReadOnlyFile &file, const QByteArray &signature,
                                    const std::optional<PublicKey> &key);

// A new launcher saved beside the running one, waiting for the hand-off. It is held open from
// the moment it was saved: the hand-off starts it only while its name still holds that very
// file and, when a key let it in, its bytes on disk still verify against that signature. Unless it
// was handed off, the staged file is removed when this goes, so a failed section never leaves a
// launcher behind to be started later.
class StagedLauncher {
public:
    // Without a key (a build for servers that do not sign), the bytes are taken as they are.
    StagedLauncher(const Folder &appFolder, QByteArray stagedName, QByteArray signature,
                   std::optional<PublicKey> key);
    ~StagedLauncher();
    StagedLauncher(const StagedLauncher &) = delete;
    StagedLauncher &operator=(const StagedLauncher &) = delete;

    // Holds the staged file as it lies on disk now; fails with the reason when it cannot.
    Status Open();
    // Right before the hand-off: the staged name still holds that very file, and its bytes on
    // disk verify against the signature. Their digest is then known.
    Status StillIntact();
    const QByteArray &Digest() const { return Sha256; }
    const QByteArray &Signature() const { return SignatureText; }
    // The hand-off took the file; it is not removed any more.
    void Release() { Released = true; }

private:
    Folder App;
    QByteArray StagedName;
    QByteArray SignatureText;
    std::optional<PublicKey> Key;
    ReadOnlyFile File;
    QByteArray Sha256;
    bool Released = false;
};

} // namespace vrx
