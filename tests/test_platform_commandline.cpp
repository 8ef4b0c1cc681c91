// How the game and a restarted launcher get their words on Windows: one command line, built
// so that the rules of CommandLineToArgvW give back exactly the words given.

#include "platform/WindowsCommandLine.h"

#include <QtTest>

#ifdef Q_OS_WIN
#include <windows.h>

#include <shellapi.h>
#endif

class TestPlatformCommandLine : public QObject {
    Q_OBJECT

private slots:
    void quoting_data() {
        QTest::addColumn<QStringList>("words");
        QTest::addColumn<QString>("line");
        const QString program = QStringLiteral("C:\\Games\\VRX Game\\VRX.exe");
        const QString start = QStringLiteral("\"C:\\Games\\VRX Game\\VRX.exe\"");
        QTest::newRow("no words") << QStringList() << start;
        // Words that need nothing stay bare, so a game that splits its line on blanks reads
        // them too.
        QTest::newRow("plain switches")
            << QStringList{"+connect", "10.0.0.5:700", "+game", "Mods\\Zelkora"}
            << start + " +connect 10.0.0.5:700 +game Mods\\Zelkora";
        QTest::newRow("empty word") << QStringList{""} << start + " \"\"";
        QTest::newRow("blank and tab") << QStringList{"a b", "c\td"} << start + " \"a b\" \"c\td\"";
        QTest::newRow("quote inside") << QStringList{"say\"hi"} << start + " \"say\\\"hi\"";
        QTest::newRow("backslashes before a quote")
            << QStringList{"a\\\"b", "x y\\"} << start + " \"a\\\\\\\"b\" \"x y\\\\\"";
        QTest::newRow("backslashes alone stay")
            << QStringList{"C:\\path\\", "\\\\server"} << start + " C:\\path\\ \\\\server";
        QTest::newRow("Cyrillic") << QStringList{QString::fromUtf8("Моды\\Зелкора")}
                                  << start + QString::fromUtf8(" Моды\\Зелкора");
        QTest::newRow("cmd's characters are plain here")
            << QStringList{"a&b", "%PATH%", "^x"} << start + " a&b %PATH% ^x";
        (void)program;
    }

    void quoting() {
        QFETCH(QStringList, words);
        QFETCH(QString, line);
        const QString program = QStringLiteral("C:\\Games\\VRX Game\\VRX.exe");
        QCOMPARE(vrx::WindowsCommandLine(program, words), line);
#ifdef Q_OS_WIN
        // The system's own splitter gives the words back.
        int count = 0;
        wchar_t **split = CommandLineToArgvW(line.toStdWString().c_str(), &count);
        QVERIFY(split);
        QStringList back;
        for (int i = 0; i < count; ++i) {
            back << QString::fromWCharArray(split[i]);
        }
        LocalFree(split);
        QCOMPARE(back, QStringList{program} + words);
#endif
    }
};

QTEST_GUILESS_MAIN(TestPlatformCommandLine)
#include "test_platform_commandline.moc"
