/*
 * Makes repeatable test data: a stream of mixed bytes, a pair of archives that differ by small
 * edits and one insertion, and a tree of files with their sizes and digests. GameBytes draws
 * everything from one 64-bit state, so the same seed and the same order of calls give the same
 * bytes. Both writers hash the data as they write it, so the digests need no second read, and
 * return an empty result when a write fails.
 */
#include "BenchGameData.h"

#include "trust/Sha256.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cstring>

namespace vrx::bench {

namespace {

constexpr qint64 PageSize = 4096;
constexpr qint64 Chunk = 4 * 1024 * 1024;
constexpr int Vocabulary = 1024;

bool WriteAll(QFile &file, const char *bytes, qint64 count) {
    return file.write(bytes, count) == count;
}

} // namespace

// The + 1 gives seed 0 a state other than zero; from a state of zero xorshift would yield nothing
// but zeros.
GameBytes::GameBytes(quint64 seed) : State(seed * 0x9E3779B97F4A7C15ull + 1) {
    // The vocabulary comes from a seed of its own, so every file speaks the same language.
    const quint64 own = State;
    State = 0x5DEECE66Dull;
    for (int i = 0; i < Vocabulary; ++i) {
        QByteArray word(2 + int(Next() % 9), Qt::Uninitialized);
        for (char &c : word) {
            c = char('a' + Next() % 26);
        }
        Words << word;
    }
    State = own;
}

quint64 GameBytes::Next() {
    // xorshift64*: fast, and the same stream on every machine.
    State ^= State >> 12;
    State ^= State << 25;
    State ^= State >> 27;
    return State * 0x2545F4914F6CDD1Dull;
}

void GameBytes::Page(char *page) {
    // Out of 100 pages about 45 are text, 30 are records of 16 bytes and 25 are random bytes,
    // which hardly compress.
    const quint64 kind = Next() % 100;
    if (kind < 45) {
        qint64 at = 0;
        while (at < PageSize) {
            // The product of two uniform picks favours the first words, as a language does.
            const quint64 r = Next();
            // Picks of 512 and 512 give word 512 * 512 / 1024 = 256; the largest picks, 1023
            // twice, give 1021, so the index stays in range.
            const QByteArray &word =
                Words[int((r % Vocabulary) * ((r >> 20) % Vocabulary) / Vocabulary)];
            const qint64 n = std::min<qint64>(word.size(), PageSize - at);
            std::memcpy(page + at, word.constData(), size_t(n));
            at += n;
            if (at < PageSize) {
                page[at++] = (r >> 40) % 12 == 0 ? '\n' : ' ';
            }
        }
    } else if (kind < 75) {
        for (qint64 at = 0; at + 16 <= PageSize; at += 16) {
            const quint64 r = Next();
            // The id and the drifting values carry on from page to page. Each value moves by -2 to
            // 2 per record, so neighbouring records resemble each other.
            const quint32 id = RecordId++;
            std::memcpy(page + at, &id, 4);
            for (int f = 0; f < 3; ++f) {
                Drift[f] = qint16(Drift[f] + int((r >> (8 * f)) % 5) - 2);
                std::memcpy(page + at + 4 + 2 * f, &Drift[f], 2);
            }
            const quint32 flags = (r >> 32) % 7 == 0 ? 0x00010001u : 0x00000001u;
            std::memcpy(page + at + 10, &flags, 4);
            page[at + 14] = char(r >> 48);
            page[at + 15] = char(r >> 56);
        }
    } else {
        for (qint64 at = 0; at < PageSize; at += 8) {
            const quint64 r = Next();
            std::memcpy(page + at, &r, 8);
        }
    }
}

void GameBytes::Fill(char *bytes, qint64 count) {
    while (count > 0) {
        // What a call leaves of a page waits in Pending for the next one, so filling 100 and then
        // 200 bytes gives the same stream as 300 at once.
        if (Pending.isEmpty()) {
            Pending.resize(PageSize);
            Page(Pending.data());
        }
        const qint64 n = std::min<qint64>(count, Pending.size());
        std::memcpy(bytes, Pending.constData(), size_t(n));
        Pending.remove(0, n);
        bytes += n;
        count -= n;
    }
}

QByteArray WriteArchivePair(const QString &oldPath, const QString &newPath, qint64 size) {
    QFile old(oldPath);
    QFile edited(newPath);
    if (!old.open(QIODevice::WriteOnly) || !edited.open(QIODevice::WriteOnly)) {
        return {};
    }
    GameBytes content(1);
    GameBytes edits(2);
    Sha256 digest;
    QByteArray chunk(Chunk, Qt::Uninitialized);
    const qint64 insertAt = size / 3;
    for (qint64 at = 0; at < size; at += Chunk) {
        const qint64 length = std::min(Chunk, size - at);
        content.Fill(chunk.data(), length);
        // The old file gets the chunk before the edits go into it.
        if (!WriteAll(old, chunk.constData(), length)) {
            return {};
        }
        // Runs of 32.5 bytes on average: 1 % of the chunk in length/3250 of them.
        for (qint64 runs = std::max<qint64>(1, length / 3250); runs > 0; --runs) {
            const qint64 p = qint64(edits.Next() % quint64(length));
            const qint64 n = std::min<qint64>(1 + qint64(edits.Next() % 64), length - p);
            for (qint64 i = 0; i < n; ++i) {
                chunk[p + i] = char(edits.Next());
            }
        }
        qint64 from = 0;
        // True for one chunk only, the one that holds insertAt. For a size of 12 MiB that is the
        // second, with a cut of 0, and the new file ends up 48 KiB longer than the old one, which
        // shifts everything after the block.
        if (at <= insertAt && insertAt < at + length) {
            const qint64 cut = insertAt - at;
            QByteArray block(std::max<qint64>(1, size / 256), Qt::Uninitialized);
            edits.Fill(block.data(), block.size());
            if (!WriteAll(edited, chunk.constData(), cut) ||
                !WriteAll(edited, block.constData(), block.size())) {
                return {};
            }
            digest.Update(QByteArrayView(chunk.constData(), cut));
            digest.Update(block);
            from = cut;
        }
        if (!WriteAll(edited, chunk.constData() + from, length - from)) {
            return {};
        }
        digest.Update(QByteArrayView(chunk.constData() + from, length - from));
    }
    return old.flush() && edited.flush() ? digest.Final() : QByteArray();
}

QList<TreeFile> WriteTree(const QString &tree, int count, qint64 totalBytes) {
    QList<TreeFile> files;
    // At least 2, so that a swing of half the mean leaves no file empty; a count of 0 does not
    // divide by zero.
    const qint64 mean = std::max<qint64>(2, totalBytes / std::max(1, count));
    GameBytes sizes(3);
    qint64 swing = 0;
    QByteArray buffer;
    for (int i = 0; i < count; ++i) {
        // Pairs of files share their mean: one is as much above it as the other is below.
        if (i % 2 == 0) {
            // With 3 files and 300 bytes in all, the first might get 130, the second then gets 70,
            // and the last, having no partner, gets exactly 100.
            swing = i + 1 < count ? qint64(sizes.Next() % quint64(mean / 2 + 1)) : 0;
        }
        const qint64 size = i % 2 == 0 ? mean + swing : mean - swing;
        TreeFile file;
        file.Path = QStringLiteral("data/d%1/f%2.pak")
                        .arg(i / 100, 2, 10, QLatin1Char('0'))
                        .arg(i, 4, 10, QLatin1Char('0'));
        file.Size = size;
        const QString path = tree + u'/' + file.Path;
        // File 123 goes to data/d01/f0123.pak; a folder is made with the first of its files.
        if (i % 100 == 0 && !QDir().mkpath(path.left(path.lastIndexOf(u'/')))) {
            return {};
        }
        QFile out(path);
        if (!out.open(QIODevice::WriteOnly)) {
            return {};
        }
        // Seeds from 100 on give each file its own content, apart from the seeds 1 to 3 used
        // above.
        GameBytes content(100 + quint64(i));
        Sha256 digest;
        for (qint64 left = size; left > 0;) {
            const qint64 n = std::min(Chunk, left);
            buffer.resize(n);
            content.Fill(buffer.data(), n);
            if (!WriteAll(out, buffer.constData(), n)) {
                return {};
            }
            digest.Update(buffer);
            left -= n;
        }
        file.Sha256 = digest.Final();
        files << file;
    }
    return files;
}

} // namespace vrx::bench
