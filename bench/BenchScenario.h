#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

namespace vrx::bench {

// One kind of update: Count files of Size bytes below files/update/<Folder>/ on the server.
struct Scenario {
    QString Name;
    QString Folder;
    int Count = 0;
    qint64 Size = 0;
    double Target = 1.0; // the launcher's time over curl's must stay at or below this
    // The launcher is given each file's size and SHA-256, as a signed manifest gives them,
    // and checks the body against both as it streams.
    bool Digests = false;
    QHash<QString, QByteArray> Sha256; // by file name, filled by MakeFiles
};

QStringList FileNames(const Scenario &scenario);
// Writes the scenario's files (pseudo-random bytes) below updateDir, noting their digests;
// false when it cannot.
bool MakeFiles(const QString &updateDir, Scenario &scenario);
// True when every file of the scenario is in folder with its full size.
bool AllArrived(const QString &folder, const Scenario &scenario);
// Fills folder with count empty files, a thousand to a subfolder, as a large game's
// installation holds them; false when it cannot.
bool MakeGameFiles(const QString &folder, int count);
// Empties the folder (not timed: both sides start each round from nothing).
void Clear(const QString &folder);

} // namespace vrx::bench
