#include "publish/ReleaseReadBack.h"

#include "core/LauncherError.h"
#include "manifest/ManifestReader.h"
#include "publish/Cli.h"
#include "publish/PatchPlaces.h"
#include "trust/PublicKey.h"

namespace vrx::publish {

namespace {

int CountSections(const QByteArray &manifest) {
    ManifestReader reader(manifest);
    int count = 0;
    while (reader.NextSection()) {
        ++count;
    }
    return count;
}

bool SameAction(const ManifestAction &read, const PlannedAction &planned) {
    const bool isFile = planned.Type == ManifestAction::Kind::File;
    return read.Type == planned.Type && read.Dir == planned.Dir && read.Text == planned.Name &&
           read.NewName.isEmpty() && read.Url == planned.Url &&
           read.SizeText == (isFile ? QString::number(planned.Size) : QString()) &&
           read.Sha256Text == (isFile ? QString::fromLatin1(planned.Sha256Hex) : QString());
}

void Check(bool condition, const QString &what) {
    if (!condition) {
        throw Failure(QStringLiteral("vrxupdate.xml: the edited manifest reads back with %1; "
                                     "nothing was written")
                          .arg(what));
    }
}

// The new section's patches, each right after its file, and nothing else removed or added.
void CheckPatches(const ManifestDocument &before, const QByteArray &after, qint32 ver,
                  const QList<PlannedAction> &actions, qsizetype removed) {
    QList<PatchElement> planned;
    for (const PlannedAction &action : actions) {
        if (action.Patch) {
            planned << *action.Patch;
        }
    }
    const QList<PatchPlace> old = FindPatches(before.Text);
    const QList<PatchPlace> now = FindPatches(ReadManifest(after).Text);
    Check(now.size() == old.size() - removed + planned.size(),
          QStringLiteral("another number of patches"));
    QList<PatchPlace> fresh;
    for (const PatchPlace &place : now) {
        if (place.Section == QStringLiteral("files %1").arg(ver)) {
            fresh << place;
        }
    }
    Check(fresh.size() == planned.size(), QStringLiteral("another number of new patches"));
    for (qsizetype i = 0; i < fresh.size(); ++i) {
        const PatchPlace &place = fresh.at(i);
        const PatchElement &patch = planned.at(i);
        Check(place.IsUsed() && place.Element->Base == patch.Base &&
                  place.Element->Size == patch.Size && place.Element->Sha256 == patch.Sha256 &&
                  place.Element->DownloadPath() == patch.DownloadPath(),
              QStringLiteral("another patch for %1").arg(patch.Text));
    }
}

void CheckInventory(ManifestReader &reader, const InventoryFacts &inventory) {
    Check(reader.SectionName() == QLatin1String("inventory") &&
              reader.SectionAttribute(QStringLiteral("ver")) == QString::number(inventory.Ver) &&
              reader.SectionAttribute(QStringLiteral("size")) == QString::number(inventory.Size) &&
              reader.SectionAttribute(QStringLiteral("sha256")) ==
                  QString::fromLatin1(inventory.Sha256Hex) &&
              reader.SectionAttribute(QStringLiteral("url")) == inventory.Url &&
              reader.SectionText() == inventory.Name,
          QStringLiteral("another inventory"));
}

} // namespace

void VerifyReadBack(const ManifestDocument &before, const QByteArray &after, qint32 ver,
                    const QList<PlannedAction> &actions, const ReleaseExtras &extras,
                    const RootStamp &stamp) {
    try {
        CheckManifest(after);
        Check(CountSections(after) == CountSections(before.Bytes) + 1 + (extras.Inventory ? 1 : 0),
              QStringLiteral("a changed number of sections"));
        CheckPatches(before, after, ver, actions, extras.PatchesRemoved);
        ManifestReader reader(after);
        if (stamp.Expires) {
            Check(reader.RootAttribute(QStringLiteral("expires")) == *stamp.Expires,
                  QStringLiteral("another expiry"));
        }
        if (!stamp.KeyId.isEmpty()) {
            Check(reader.RootAttribute(QString(KeyIdAttribute)) == stamp.KeyId,
                  QStringLiteral("another key id"));
        }
        QString lastVer;
        bool lastVerSeen = false;
        QList<ManifestAction> lastSection;
        QString lastName;
        QString lastNumber;
        int children = 0;
        const int inventoryAt = CountSections(after) - 2;
        while (reader.NextSection()) {
            lastName = reader.SectionName();
            lastNumber = reader.SectionAttribute(QStringLiteral("ver"));
            lastSection.clear();
            if (extras.Inventory && children++ == inventoryAt) {
                CheckInventory(reader, *extras.Inventory);
                continue;
            }
            if (lastName == QLatin1String("lastver") && !lastVerSeen) {
                lastVerSeen = true;
                lastVer = reader.SectionText();
                continue;
            }
            // Only the new section is read through: earlier ones are the launcher's to judge
            // when it applies them.
            if (lastName == QLatin1String("files") && lastNumber == QString::number(ver)) {
                while (const auto action = reader.NextAction()) {
                    lastSection << *action;
                }
            }
        }
        Check(lastVer == QString::number(ver), QStringLiteral("lastver '%1'").arg(lastVer));
        Check(lastName == QLatin1String("files") && lastNumber == QString::number(ver),
              QStringLiteral("another last section"));
        Check(lastSection.size() == actions.size(), QStringLiteral("another number of actions"));
        for (qsizetype i = 0; i < actions.size(); ++i) {
            Check(SameAction(lastSection.at(i), actions.at(i)),
                  QStringLiteral("another action for %1").arg(actions.at(i).Name));
        }
    } catch (const LauncherError &error) {
        Check(false, error.Message);
    }
}

} // namespace vrx::publish
