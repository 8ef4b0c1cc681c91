// Text in the encodings manifests are written in, converted alike on every system: by Qt's
// codecs here, by the system's code pages where Qt has none (a Windows build).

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
};

QTEST_GUILESS_MAIN(TestPlatformEncoding)
#include "test_platform_encoding.moc"
