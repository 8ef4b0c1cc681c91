// How the game and a restarted launcher get their words on Windows: one command line, built
// so that the rules of CommandLineToArgvW give back exactly the words given; and how the
// launcher splits its own line by the same rules, a link behind +link kept whole.

#include "platform/WindowsCommandLine.h"

#include <QtTest>

#ifdef Q_OS_WIN
#include <windows.h>

#include <shellapi.h>
#endif

namespace {

#ifdef Q_OS_WIN
// The system's own splitter, program name included.
QStringList SystemSplit(const QString &line) {
    int count = 0;
    wchar_t **split = CommandLineToArgvW(line.toStdWString().c_str(), &count);
    QStringList words;
    for (int i = 0; split && i < count; ++i) {
        words << QString::fromWCharArray(split[i]);
    }
    LocalFree(split);
    return words;
}
#endif

} // namespace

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
        // The launcher's own splitter gives the words back, and so does the system's.
        QCOMPARE(vrx::CommandLineWords(line), words);
#ifdef Q_OS_WIN
        QCOMPARE(SystemSplit(line), QStringList{program} + words);
#endif
    }

    // Lines as another program or the shell may write them, not only as WindowsCommandLine
    // does: the launcher splits them as the system does.
    void splitting_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QStringList>("words");
        const QString start = QStringLiteral("\"C:\\Games\\VRX Game\\Launcher.exe\"");
        QTest::newRow("nothing") << QString() << QStringList();
        QTest::newRow("program alone") << start << QStringList();
        QTest::newRow("bare program") << "C:\\VRX\\Launcher.exe a" << QStringList{"a"};
        QTest::newRow("text right behind the program's quote")
            << start + "x y" << QStringList{"x", "y"};
        QTest::newRow("blanks and tabs") << start + " \t a \t\tb  " << QStringList{"a", "b"};
        QTest::newRow("quoted stretches")
            << start + " \"a b\" c\"d e\"f" << QStringList{"a b", "cd ef"};
        QTest::newRow("empty words") << start + " \"\" x \"\"" << QStringList{"", "x", ""};
        QTest::newRow("unclosed quote") << start + " \"a  b" << QStringList{"a  b"};
        QTest::newRow("escaped quote")
            << start + " a\\\"b \"c\\\"d\"" << QStringList{"a\"b", "c\"d"};
        QTest::newRow("backslashes before a quote")
            << start + " a\\\\\"b c\" d\\\\\\\"e" << QStringList{"a\\b c", "d\\\"e"};
        QTest::newRow("backslashes elsewhere") << start + " C:\\path\\ \\\\server\\share"
                                               << QStringList{"C:\\path\\", "\\\\server\\share"};
        QTest::newRow("doubled quote in a stretch")
            << start + " \"a\"\"b c\" d" << QStringList{"a\"b", "c d"};
        QTest::newRow("three quotes") << start + " \"\"\"a\"\"\" b" << QStringList{"\"a\"", "b"};
        QTest::newRow("control characters do not separate")
            << start + " a\nb c\rd\ve" << QStringList{"a\nb", "c\rd\ve"};
        QTest::newRow("letters of any script")
            << start + QString::fromUtf8(" Игра \"Моды\\Зелкора ёж\"")
            << QStringList{QString::fromUtf8("Игра"), QString::fromUtf8("Моды\\Зелкора ёж")};
        QTest::newRow("cmd's characters are plain")
            << start + " a&b %PATH% ^x|y" << QStringList{"a&b", "%PATH%", "^x|y"};
    }

    void splitting() {
        QFETCH(QString, line);
        QFETCH(QStringList, words);
        QCOMPARE(vrx::CommandLineWords(line), words);
        // Without its switch in the line, the link switch changes nothing.
        QCOMPARE(vrx::CommandLineWords(line, QLatin1String("+link")), words);
#ifdef Q_OS_WIN
        const QStringList system = SystemSplit(line);
        QCOMPARE(system.mid(1), words);
#endif
    }

    // The shell pastes a link into the registered command as it is: behind the link switch,
    // all of the rest is one word, however the system would have split it.
    void restOfTheLine_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QStringList>("words");
        const QString start = QStringLiteral("\"C:\\Games\\100% VRX\\Launcher.exe\" ");
        QTest::newRow("plain link") << start + "+link vrx://127.0.0.1:27960/"
                                    << QStringList{"+link", "vrx://127.0.0.1:27960/"};
        QTest::newRow("quotes and blanks")
            << start + "+link vrx://127.0.0.1:27960/\" \"+exec\" \"evil.cfg"
            << QStringList{"+link", "vrx://127.0.0.1:27960/\" \"+exec\" \"evil.cfg"};
        QTest::newRow("backslashes and an open quote")
            << start + "+link vrx://a\\\"b\\ \"c" << QStringList{"+link", "vrx://a\\\"b\\ \"c"};
        QTest::newRow("cmd's characters and letters of any script")
            << start + QString::fromUtf8("+link vrx://сервер&b^c%1%PATH%/")
            << QStringList{"+link", QString::fromUtf8("vrx://сервер&b^c%1%PATH%/")};
        QTest::newRow("blanks behind the switch are not the link's, blanks at the end are")
            << start + "+link \t vrx://a/ \t" << QStringList{"+link", "vrx://a/ \t"};
        QTest::newRow("words before it")
            << start + "+game \"Mods\\my mod\" +link vrx://a b/"
            << QStringList{"+game", "Mods\\my mod", "+link", "vrx://a b/"};
        QTest::newRow("nothing behind it") << start + "+link" << QStringList{"+link", ""};
        QTest::newRow("only blanks behind it") << start + "+link  " << QStringList{"+link", ""};
        QTest::newRow("in quotes it is a plain word")
            << start + "\"+link\" a \"b c\"" << QStringList{"+link", "a", "b c"};
        QTest::newRow("inside a quoted word")
            << start + "\"x +link y\" +link z \"" << QStringList{"x +link y", "+link", "z \""};
        QTest::newRow("with more letters")
            << start + "+linked a \"b c\"" << QStringList{"+linked", "a", "b c"};
        QTest::newRow("with a quote behind")
            << start + "+link\"a b\" c" << QStringList{"+linka b", "c"};
        QTest::newRow("case differs")
            << start + "+LINK a \"b c\"" << QStringList{"+LINK", "a", "b c"};
    }

    void restOfTheLine() {
        QFETCH(QString, line);
        QFETCH(QStringList, words);
        QCOMPARE(vrx::CommandLineWords(line, QLatin1String("+link")), words);
    }
};

QTEST_GUILESS_MAIN(TestPlatformCommandLine)
#include "test_platform_commandline.moc"
