// Text in the encodings manifests are written in, converted alike on every system: by Qt's
// codecs here, by the system's code pages where Qt has none (a Windows build).

#include "platform/ByteText.h"
#include "platform/Folder.h"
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
            << QByteArray("\xD0\x97\xD0\xB5\xD0\xBB\xD0\xBA\xD0\xBE\xD1\x80\xD0\xB0 "
                          "\xF0\x9F\x9A\x80")
            << true;
        QTest::newRow("U+FEFF first") << QByteArray("\xEF\xBB\xBF"
                                                    "a")
                                      << true;
        QTest::newRow("Latin-1 name") << QByteArray("vrx \xE9t\xE9 \xFF") << false;
        QTest::newRow("stray continuation") << QByteArray("a\x80"
                                                          "b")
                                            << false;
        QTest::newRow("cut short at the end") << QByteArray("ab\xE2\x82") << false;
        QTest::newRow("overlong slash") << QByteArray("\xC0\xAF") << false;
        QTest::newRow("encoded surrogate") << QByteArray("\xED\xA0\x80") << false;
        QTest::newRow("past U+10FFFF") << QByteArray("\xF4\x90\x80\x80") << false;
        QTest::newRow("escape-like UTF-8 after bad byte")
            << QByteArray("\xFF\xED\xB2\x80") << false;
    }

    void bytesThroughText() {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, utf8);
        const QString text = vrx::TextFromBytes(bytes);
        QCOMPARE(vrx::BytesFromText(text), bytes);
        if (utf8) {
            QCOMPARE(text.toUtf8(), bytes); // plain text, no byte kept aside
            QCOMPARE(vrx::ShownText(text), text);
        } else {
            QVERIFY(!text.contains(QChar::ReplacementCharacter)); // nothing was given up
            // Shown, each kept byte is drawn as U+FFFD, and nothing else changes.
            const QString shown = vrx::ShownText(text);
            QCOMPARE(shown.size(), text.size());
            QVERIFY(shown.contains(QChar::ReplacementCharacter));
        }
#ifndef Q_OS_WIN
        // A path is bytes by the same rule: a name the system gives comes back exactly.
        QCOMPARE(vrx::DecodedName(bytes), text);
        QCOMPARE(vrx::NativeName(vrx::DecodedName(bytes)), bytes);
#endif
    }

#ifdef Q_OS_WIN
    // A name is its UTF-16 form on Windows, where an unpaired surrogate is a name as well.
    void namesAsUtf16() {
        const QString names[] = {QString::fromUtf8("Зелкора é"),
                                 QString(QChar(char16_t(0xD800))) + u'a',
                                 u'a' + QString(QChar(char16_t(0xDCE9)))};
        for (const QString &name : names) {
            QCOMPARE(vrx::DecodedName(vrx::NativeName(name)), name);
        }
    }
#endif
};

QTEST_GUILESS_MAIN(TestPlatformEncoding)
#include "test_platform_encoding.moc"
