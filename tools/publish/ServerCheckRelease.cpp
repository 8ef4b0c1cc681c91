// The parts of a server tree that launchers take beside the sections' actions: the patches
// after file elements, and the inventories the root names.
#include "publish/ServerCheck.h"

#include "core/Convert.h"
#include "core/LauncherError.h"
#include "manifest/Inventory.h"
#include "manifest/ManifestReader.h"
#include "manifest/SafePath.h"
#include "publish/Cli.h"
#include "publish/PatchPlaces.h"

#include <QFile>
#include <QSet>

namespace vrx::publish {

void ServerCheck::CheckPatches(const QByteArray &manifest) {
    QList<PatchPlace> places;
    try {
        places = FindPatches(manifest);
    } catch (const Failure &failure) {
        return Problem(QStringLiteral("vrxupdate.xml"), failure.Message);
    }
    for (const PatchPlace &place : places) {
        const QString where =
            QStringLiteral("%1: patch %2%3").arg(place.Section, place.Dir, place.Text);
        if (!place.Element) {
            Problem(where, QStringLiteral("base, size or sha256 is missing or malformed, so "
                                          "launchers pass it over"));
            continue;
        }
        if (!place.IsUsed()) {
            Problem(where, QStringLiteral("follows no file element it belongs to (same dir, "
                                          "the file's name and .zst), so launchers pass it over"));
            continue;
        }
        const std::optional<QString> name = ManifestRelativePath(place.Text);
        if (!IsSafeUrlPath(place.Url) || !name) {
            Problem(where, QStringLiteral("unsafe url '%1'").arg(place.Url + place.Text));
            continue;
        }
        ++PatchCount;
        const QString urlPath = place.Url + *name;
        const std::optional<QStringList> problems =
            Served->ServedProblems(urlPath, place.Size, place.Sha256);
        if (!problems) {
            Problem(where, QStringLiteral("files/update/%1 is missing on the server").arg(urlPath));
            continue;
        }
        for (const QString &problem : *problems) {
            Problem(where, problem);
        }
    }
}

void ServerCheck::CheckInventories(const QByteArray &manifest) {
    std::optional<Manifest> parsed;
    try {
        // As a launcher with a key takes it: only a signed manifest vouches for an inventory.
        parsed = Manifest::Parse(manifest, true);
    } catch (const LauncherError &) {
        return; // reported with the sections
    }
    QSet<qint32> seen;
    for (const RootElement &element : parsed->Inventories()) {
        const QString ver = element.Attributes.value(QStringLiteral("ver")).toString();
        const QString where = QStringLiteral("inventory %1").arg(ver);
        const std::optional<qint32> number = TryStrToInt(ver);
        if (!number) {
            Problem(where, QStringLiteral("ver '%1' is not a number launchers can read").arg(ver));
            continue;
        }
        if (seen.contains(*number)) {
            Problem(where, QStringLiteral("is named twice; launchers use the first"));
            continue;
        }
        seen.insert(*number);
        const std::optional<Result<InventoryElement>> found = InventoryFor(*parsed, *number);
        if (!found || !*found) {
            Problem(where, found ? found->Error() : QStringLiteral("cannot be read"));
            continue;
        }
        const InventoryElement &named = **found;
        const QString urlPath = named.Url + named.Text;
        const std::optional<QStringList> problems = Served->ServedProblems(
            urlPath, QString::number(named.Size), QString::fromLatin1(named.Sha256.toHex()));
        if (!problems) {
            Problem(where, QStringLiteral("files/update/%1 is missing on the server").arg(urlPath));
            continue;
        }
        for (const QString &problem : *problems) {
            Problem(where, problem);
        }
        if (problems->isEmpty()) {
            CheckInventoryFiles(where, UpdateFolder + urlPath);
        }
    }
}

void ServerCheck::CheckInventoryFiles(const QString &where, const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return Problem(where, QStringLiteral("cannot be read: ") + file.errorString());
    }
    const Result<Inventory> inventory = ParseInventory(file.read(InventorySizeLimit + 1));
    if (!inventory) {
        return Problem(where, QStringLiteral("launchers refuse it: ") + inventory.Error());
    }
    ++InventoryCount;
    for (const InventoryFile &listed : inventory->Files) {
        const QString url = QString::fromUtf8(listed.Url);
        const QString game = Utf8Text(listed.Path);
        const QString size = QString::number(listed.Size);
        const QString sha256 = QString::fromLatin1(listed.Sha256.toHex());
        if (Served->Reported(url, size, sha256)) {
            continue; // the file element that put it there is reported already
        }
        const std::optional<QStringList> problems = Served->ServedProblems(url, size, sha256);
        if (!problems) {
            Problem(where + QStringLiteral(": ") + game,
                    QStringLiteral("files/update/%1 is missing on the server").arg(url));
            continue;
        }
        for (const QString &problem : *problems) {
            Problem(where + QStringLiteral(": ") + game, problem);
        }
        ++InventoryFiles;
    }
}

} // namespace vrx::publish
