#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace vrx::bench {

// Bytes that compress like a game's data rather than like noise, the same on every run: each
// 4 KiB page is text made of a fixed vocabulary (skewed towards its first words), fixed-size
// records whose fields drift slowly, or noise (what textures and sounds already compressed
// look like), chosen by a pseudo-random generator from the seed.
class GameBytes {
public:
    explicit GameBytes(quint64 seed);
    // Fills bytes with the next bytes of the stream.
    void Fill(char *bytes, qint64 count);
    quint64 Next();

private:
    void Page(char *page);

    quint64 State;
    QList<QByteArray> Words;
    quint32 RecordId = 0;
    qint16 Drift[3] = {0, 0, 0};
    QByteArray Pending; // the rest of the last page
};

// One archive in two releases: OLD of size bytes, and NEW, the same with about 1 % of its
// bytes overwritten in short runs (1 to 64 bytes) scattered over the whole file and one block
// of size/256 fresh bytes inserted at a third. Gives NEW's SHA-256, or an empty array when a
// file could not be written.
QByteArray WriteArchivePair(const QString &oldPath, const QString &newPath, qint64 size);

// One file of a game tree: where it lies below the tree (data/dNN/fNNNN.pak), its size and
// its SHA-256.
struct TreeFile {
    QString Path;
    qint64 Size = 0;
    QByteArray Sha256;
    bool operator==(const TreeFile &) const = default;
};

// Writes count files of totalBytes together below tree, a hundred to a folder, their sizes
// spread between half and one and a half times the mean. Empty when one could not be written.
QList<TreeFile> WriteTree(const QString &tree, int count, qint64 totalBytes);

} // namespace vrx::bench
