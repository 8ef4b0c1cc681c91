#pragma once

#include "publish/ServedFiles.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace vrx::publish {

// Reads a server tree as launchers will, reporting each problem as one line on standard
// output the moment it is found: "problem: <where>: <what>".
class ServerCheck {
public:
    // `publicKey` empty: signatures are not verified.
    ServerCheck(const QString &serverTree, QString publicKey);

    void Run();

    int Problems() const { return ProblemCount; }
    // One line on what was checked, for a clean tree.
    QString Summary() const;

private:
    void Problem(const QString &where, const QString &what);
    QString SignerSummary() const;
    void CheckManifestSignature(const QByteArray &manifest);
    void CheckSections(const QByteArray &manifest);
    void CheckExpiry(const QString &expires);
    void CheckAction(const QString &section, const ManifestAction &action);
    void CheckPatches(const QByteArray &manifest);
    void CheckInventories(const QByteArray &manifest);
    void CheckInventoryFiles(const QString &where, const QString &path);

    QString UpdateFolder;
    QString ManifestPath;
    QString PublicKey;
    std::optional<ServedFiles> Served;
    int ProblemCount = 0;
    int Sections = 0;
    int PatchCount = 0;
    int InventoryCount = 0;
    int InventoryFiles = 0;
    QString LastVer;
    std::optional<QString> NamedKey; // the key the manifest says signed it
};

} // namespace vrx::publish
