#pragma once

#include "manifest/ManifestReader.h"
#include "publish/FileDigest.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace vrx::publish {

// The server's side of "file" actions: what launchers will be sent for each of them.
class ServedFiles {
public:
    // `publicKey` may be empty: signatures are then looked for but not verified.
    ServedFiles(QString updateFolder, QString publicKey)
        : UpdateFolder(std::move(updateFolder)), PublicKey(std::move(publicKey)) {}

    // The problems of one "file" action, each a short sentence. `name` is its element text
    // as the launcher's path rules read it; `isLauncher`: it replaces Launcher.exe, whose
    // signature lies beside it.
    QStringList Problems(const ManifestAction &action, const QString &name, bool isLauncher);

    // The problems of a file the server must hold at files/update/<urlPath> with the size
    // and sha256 as written (either may be empty: not checked), or nothing when it is missing.
    std::optional<QStringList> ServedProblems(const QString &urlPath, const QString &sizeText,
                                              const QString &sha256Text);

    // True when Problems reported this file with these facts already: one damaged file is
    // one problem, however many inventories list it too.
    bool Reported(const QString &urlPath, const QString &sizeText,
                  const QString &sha256Text) const {
        return ReportedFiles.contains(urlPath + u'|' + sizeText + u'|' + sha256Text.toLower());
    }

    int Checked() const { return Files; }

private:
    QStringList DigestProblems(const ManifestAction &action, const QString &served);
    QStringList FactProblems(const QString &sizeText, const QString &sha256Text,
                             const QString &served);
    QStringList SignatureProblems(const QString &served);
    const FileDigest &Digest(const QString &served);

    QString UpdateFolder;
    QString PublicKey;
    QHash<QString, FileDigest> Digests; // a file several sections name is read once
    QSet<QString> ReportedFiles;
    int Files = 0;
};

} // namespace vrx::publish
