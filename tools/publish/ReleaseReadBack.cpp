#include "publish/ReleaseReadBack.h"

#include "core/LauncherError.h"
#include "manifest/ManifestReader.h"
#include "publish/Cli.h"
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

} // namespace

void VerifyReadBack(const QByteArray &before, const QByteArray &after, qint32 ver,
                    const QList<PlannedAction> &actions, const RootStamp &stamp) {
    try {
        CheckManifest(after);
        Check(CountSections(after) == CountSections(before) + 1,
              QStringLiteral("a changed number of sections"));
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
        while (reader.NextSection()) {
            lastName = reader.SectionName();
            lastNumber = reader.SectionAttribute(QStringLiteral("ver"));
            lastSection.clear();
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
