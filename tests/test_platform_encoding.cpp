// Text in the encodings manifests are written in, converted alike on every system: by Qt's
// codecs here, by the system's code pages where Qt has none (a Windows build).

#include "platform/ByteText.h"
#include "platform/TextEncoding.h"

#include <QtTest>

class TestPlatformEncoding : public QObject {
    Q_OBJECT

private slots:
    void roundTrip_data() {
        QTest::addColumn<QString>("encoding");
        QTest::addColumn<QByteArray>("bytes");
        const QString text = QString::fromUtf8("Зелкора");
        QTest::newRow("windows-1251")
            << "windows-1251" << QByteArray("\xC7\xE5\xEB\xEA\xEE\xF0\xE0");
        QTest::newRow("cp1251") << "cp1251" << QByteArray("\xC7\xE5\xEB\xEA\xEE\xF0\xE0");
        QTest::newRow("KOI8-R") << "KOI8-R" << QByteArray("\xFA\xC5\xCC\xCB\xCF\xD2\xC1");
        QTest::newRow("UTF-8") << "UTF-8" << text.toUtf8();
    }

    void roundTrip() {
        QFETCH(QString, encoding);
        QFETCH(QByteArray, bytes);
        const QString text = QString::fromUtf8("Зелкора");
        QCOMPARE(vrx::DecodeText(bytes, encoding), std::optional<QString>(text));
        QCOMPARE(vrx::EncodeText(text, encoding), std::optional<QByteArray>(bytes));
    }

    // Nothing is guessed: an unknown name, a byte that is not valid, a character the
    // encoding cannot hold.
    void refusals() {
        QVERIFY(!vrx::DecodeText("abc", QStringLiteral("no-such-encoding")));
        QVERIFY(!vrx::DecodeText("\xC3\x28", QStringLiteral("UTF-8")));
        QVERIFY(!vrx::EncodeText(QString::fromUtf8("日本"), QStringLiteral("windows-1251")));
        QVERIFY(!vrx::EncodeText(QString::fromUtf8("Ā"), QStringLiteral("windows-1252")));
    }

    // Text is decoded whole: a U+FEFF at the start is no byte-order mark to drop, or a name
    // that begins with one would not come back as written.
    void leadingFeffIsKept() {
        const QString text = QStringLiteral("\uFEFFa");
        QCOMPARE(vrx::DecodeText("\xEF\xBB\xBF"
                                 "a",
                                 QStringLiteral("UTF-8")),
                 std::optional<QString>(text));
        QCOMPARE(vrx::EncodeText(text, QStringLiteral("UTF-8")),
                 std::optional<QByteArray>("\xEF\xBB\xBF"
                                           "a"));
    }

    // Arguments as bytes: whatever the bytes, they come back exactly; valid UTF-8 reads as the
    // text it spells, and a byte of anything else never turns into a character of real text.
    void bytesThroughText_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("utf8");
        QTest::newRow("ASCII") << QByteArray("+connect 1.2.3.4:27960") << true;
        QTest::newRow("Cyrillic and an emoji")
            << QString::fromUtf8("Зелкора ð").toUtf8() << true;
        QTest::newRow("U+FEFF first") << QByteArray("ï»¿"
                                                    "a")
                                      << true;
        QTest::newRow("Latin-1 name") << QByteArray("vrx été ÿ") << false;
        QTest::newRow("stray continuation") << QByteArray("a"
                                                          "b")
                                            << false;
        QTest::newRow("cut short at the end") << QByteArray("abâ") << false;
        QTest::newRow("overlong slash") << QByteArray("À¯") << false;
        QTest::newRow("encoded surrogate") << QByteArray("í ") << false;
        QTest::newRow("past U+10FFFF") << QByteArray("ô") << false;
        QTest::newRow("escape-like UTF-8 after bad byte") << QByteArray("ÿí²") << false;
    }

    void bytesThroughText() {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, utf8);
        const QString text = vrx::TextFromBytes(bytes);
        QCOMPARE(vrx::BytesFromText(text), bytes);
        if (utf8) {
            QCOMPARE(text.toUtf8(), bytes); // plain text, no byte kept aside
        } else {
            QVERIFY(!text.contains(QChar::ReplacementCharacter)); // nothing was given up
        }
    }
};

QTEST_GUILESS_MAIN(TestPlatformEncoding)
#include "test_platform_encoding.moc"
