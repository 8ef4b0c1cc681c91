// Digests of large bodies are computed on a second core: whatever the size and however the
// body arrives in pieces, the parallel digest is the plain one, on both sides of the size at
// which the download check switches between them.
#include "download/DigestCheck.h"
#include "trust/ParallelSha256.h"
#include "trust/Sha256.h"

#include <QRandomGenerator>
#include <QtTest>

using namespace vrx;

namespace {

constexpr qint64 Threshold = 4 * 1024 * 1024; // where DigestCheck hands the work to a thread

QByteArray Body(qint64 size) {
    QByteArray body(size, Qt::Uninitialized);
    QRandomGenerator generator{quint32(size)};
    for (char &byte : body) {
        byte = char(generator.bounded(256));
    }
    return body;
}

// Hands the body over in pieces of uneven sizes, as a transfer delivers them.
template <typename Take> void InPieces(const QByteArray &body, quint32 seed, Take take) {
    QRandomGenerator generator(seed);
    qsizetype at = 0;
    while (at < body.size()) {
        const qsizetype piece = qMin<qsizetype>(body.size() - at, generator.bounded(1, 300000));
        take(QByteArrayView(body.constData() + at, piece));
        at += piece;
    }
}

} // namespace

class TestDigest : public QObject {
    Q_OBJECT

private slots:
    void parallelMatchesPlain_data() {
        QTest::addColumn<qint64>("size");
        QTest::newRow("empty") << qint64(0);
        QTest::newRow("one byte") << qint64(1);
        QTest::newRow("just below the threshold") << Threshold - 1;
        QTest::newRow("at the threshold") << Threshold;
        QTest::newRow("just above the threshold") << Threshold + 1;
        QTest::newRow("several times the queue") << 3 * Threshold + 12345;
    }

    void parallelMatchesPlain() {
        QFETCH(qint64, size);
        const QByteArray body = Body(size);
        Sha256 plain;
        plain.Update(body);
        const QByteArray expected = plain.Final();

        ParallelSha256 parallel;
        InPieces(body, 7, [&parallel](QByteArrayView piece) { parallel.Update(piece); });
        QCOMPARE(parallel.Final().toHex(), expected.toHex());

        // The download check picks its digest by the declared size; both pass the right body
        // and refuse one changed in its last byte.
        DigestCheck check(expected, QStringLiteral("x.pak"), size);
        check.Begin(size);
        InPieces(body, 11, [&check](QByteArrayView piece) { check.Feed(piece); });
        QVERIFY(check.Verdict(size).Ok());
        if (size > 0) {
            QByteArray changed = body;
            changed[changed.size() - 1] = char(changed.back() ^ 1);
            check.Begin(size);
            InPieces(changed, 13, [&check](QByteArrayView piece) { check.Feed(piece); });
            QCOMPARE(check.Verdict(size).Error(),
                     QStringLiteral("Error: Checksum mismatch: x.pak"));
        }
    }

    // A hash dropped before its end stops its thread without waiting for anything more.
    void parallelDroppedUnfinished() {
        const QByteArray body = Body(Threshold + 1);
        auto parallel = std::make_unique<ParallelSha256>();
        parallel->Update(body);
        parallel.reset();
    }
};

QTEST_GUILESS_MAIN(TestDigest)
#include "test_digest.moc"
