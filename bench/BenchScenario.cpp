/*
 * Makes the files the benchmarks serve or install, and checks what was downloaded. FileNames() is
 * the one source of a scenario's names, so the writer, the download lists and the check in
 * AllArrived() agree. MakeFiles() also fills the scenario's digests, so it has to run before
 * anything reads them.
 */
#include "BenchScenario.h"

#include "trust/Sha256.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace vrx::bench {

QStringList FileNames(const Scenario &scenario) {
    QStringList names;
    for (int i = 0; i < scenario.Count; ++i) {
        // Padded to four digits: 7 gives "0007.bin".
        names << QStringLiteral("%1.bin").arg(i, 4, 10, QLatin1Char('0'));
    }
    return names;
}

bool MakeFiles(const QString &updateDir, Scenario &scenario) {
    const QString folder = updateDir + u'/' + scenario.Folder;
    if (!QDir().mkpath(folder)) {
        return false;
    }
    QByteArray block(qMin<qint64>(scenario.Size, 4 * 1024 * 1024), Qt::Uninitialized);
    // A fixed seed makes the same bytes on every run. The state carries on from file to file, so
    // the files do not repeat one another.
    quint32 state = 12345;
    for (const QString &name : FileNames(scenario)) {
        QFile file(folder + u'/' + name);
        if (!file.open(QIODevice::WriteOnly)) {
            return false;
        }
        Sha256 hash;
        for (qint64 written = 0; written < scenario.Size;) {
            for (char &byte : block) {
                state = state * 1103515245u + 12345u;
                // The top byte is taken because the low bits of such a generator repeat after a
                // short period.
                byte = char(state >> 24);
            }
            // The last block may be cut: 10 MiB goes out as 4, 4 and 2 MiB. The hash takes the
            // same count, so it covers just the bytes written.
            const qint64 count = qMin<qint64>(block.size(), scenario.Size - written);
            if (file.write(block.constData(), count) != count) {
                return false;
            }
            hash.Update(QByteArrayView(block.constData(), count));
            written += count;
        }
        scenario.Sha256.insert(name, hash.Final());
    }
    return true;
}

bool AllArrived(const QString &folder, const Scenario &scenario) {
    for (const QString &name : FileNames(scenario)) {
        if (QFileInfo(folder + u'/' + name).size() != scenario.Size) {
            return false;
        }
    }
    return true;
}

bool MakeGameFiles(const QString &folder, int count) {
    constexpr int PerFolder = 1000;
    for (int i = 0; i < count; ++i) {
        const QString sub =
            folder + QStringLiteral("/d%1").arg(i / PerFolder, 3, 10, QLatin1Char('0'));
        // The subfolder is made with its first file: file 12345 is d012/f012345.dat, and d012 was
        // made at 12000.
        if (i % PerFolder == 0 && !QDir().mkpath(sub)) {
            return false;
        }
        QFile file(sub + QStringLiteral("/f%1.dat").arg(i, 6, 10, QLatin1Char('0')));
        if (!file.open(QIODevice::WriteOnly)) {
            return false;
        }
    }
    return true;
}

void Clear(const QString &folder) {
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
}

} // namespace vrx::bench
