#include "app/CommandLine.h"

#include <QTest>

using namespace vrx;

class TestCommandLine : public QObject {
    Q_OBJECT

private slots:
    void Walk_data();
    void Walk();
    void EmptyArgumentsDoNotCount();
    void VerifyIsTheLaunchersOwn();
    void LinksWithControlCharactersRefused_data();
    void LinksWithControlCharactersRefused();
    void SelfUpdateRestartGivesSameArgs_data();
    void SelfUpdateRestartGivesSameArgs();
};

void TestCommandLine::Walk_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("gameArgs");
    QTest::addColumn<bool>("gameSwitchGiven");
    QTest::addColumn<bool>("selfUpdated");

    QTest::newRow("none") << QStringList() << "" << false << false;
    QTest::newRow("connect link") << QStringList{"+connect", "vrx://10.0.0.5:700/"}
                                  << " +connect 10.0.0.5:700" << false << false;
    QTest::newRow("link alone") << QStringList{"vrx://10.0.0.5:700/"} << "" << false << false;
    QTest::newRow("connect address")
        << QStringList{"+connect", "10.0.0.5:700"} << " +connect 10.0.0.5:700" << false << false;
    QTest::newRow("link without slash") << QStringList{"+connect", "vrx://10.0.0.5:700"}
                                        << " +connect 10.0.0.5:70" << false << false;
    QTest::newRow("bare scheme") << QStringList{"+connect", "vrx://"} << " +connect " << false
                                 << false;
    QTest::newRow("connect last") << QStringList{"+connect"} << " +connect" << false << false;
    QTest::newRow("game switch") << QStringList{"+game", "Mods\\mymod", "+connect",
                                                "vrx://10.0.0.5:700/"}
                                 << " +game Mods\\mymod +connect 10.0.0.5:700" << true << false;
    QTest::newRow("selfupd") << QStringList{"+selfupd", "+connect", "10.0.0.5:700"}
                             << " +connect 10.0.0.5:700" << false << true;
    QTest::newRow("switch case differs")
        << QStringList{"+CONNECT", "vrx://10.0.0.5:700/"} << " +CONNECT" << false << false;
    QTest::newRow("scheme case differs")
        << QStringList{"VRX://10.0.0.5:700/"} << " VRX://10.0.0.5:700/" << false << false;
    QTest::newRow("two links") << QStringList{"+connect", "vrx://a/", "+connect", "vrx://b/"}
                               << " +connect a +connect b" << false << false;
    QTest::newRow("blank in link")
        << QStringList{"+connect", "vrx://10.0.0.5 +x/"} << " +connect" << false << false;
    QTest::newRow("tab in link") << QStringList{"+connect", "vrx://10.0.0.5\t+x/"} << " +connect"
                                 << false << false;
    QTest::newRow("quote in link")
        << QStringList{"+connect", "vrx://10.0.0.5\"+x/"} << " +connect" << false << false;
    QTest::newRow("link reads as a switch")
        << QStringList{"+connect", "vrx://+game/", "mymod"} << " +connect mymod" << false << false;
    QTest::newRow("link reads as an option")
        << QStringList{"+connect", "vrx://-x/"} << " +connect" << false << false;
    QTest::newRow("quoted argument")
        << QStringList{"+name John Doe", "-x"} << " +name John Doe -x" << false << false;
    QTest::newRow("blanks survive")
        << QStringList{"+name John   Doe"} << " +name John   Doe" << false << false;

    // +link: the system's own way of handing over a link, as the rest of the command line.
    QTest::newRow("link switch") << QStringList{"+link", "vrx://10.0.0.5:700/"}
                                 << " +connect 10.0.0.5:700" << false << false;
    QTest::newRow("link switch: quotes and blanks are the link's")
        << QStringList{"+link", "vrx://127.0.0.1:27960/\" \"+exec\" \"evil.cfg"} << " +connect"
        << false << false;
    QTest::newRow("link switch: quote alone")
        << QStringList{"+link", "vrx://10.0.0.5\"+x/"} << " +connect" << false << false;
    QTest::newRow("link switch: cmd's characters and letters of any script")
        << QStringList{"+link", QString::fromUtf8("vrx://сервер&b^c%PATH%:27960/")}
        << QString::fromUtf8(" +connect сервер&b^c%PATH%:27960") << false << false;
    QTest::newRow("link switch: reads as a switch")
        << QStringList{"+link", "vrx://+game/"} << " +connect" << false << false;
    QTest::newRow("link switch: no link is never passed on")
        << QStringList{"+link", "+exec evil.cfg"} << " +connect" << false << false;
    QTest::newRow("link switch: the scheme's case differs")
        << QStringList{"+link", "VRX://10.0.0.5:700/"} << " +connect" << false << false;
    QTest::newRow("link switch comes last")
        << QStringList{"+link", "vrx://10.0.0.5:700/", "+exec", "evil.cfg", "+selfupd"}
        << " +connect 10.0.0.5:700" << false << false;
    QTest::newRow("link switch alone") << QStringList{"+link"} << " +connect" << false << false;
    QTest::newRow("link switch after other words")
        << QStringList{"+selfupd", "+game", "Mods\\mymod", "+link", "vrx://a/"}
        << " +game Mods\\mymod +connect a" << true << true;
    QTest::newRow("link switch: case differs")
        << QStringList{"+LINK", "vrx://a/"} << " +LINK" << false << false;
}

void TestCommandLine::Walk() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, gameArgs);
    QFETCH(bool, gameSwitchGiven);
    QFETCH(bool, selfUpdated);

    const CommandLine state = ParseCommandLine(arguments);
    QCOMPARE(state.GameArgs, gameArgs);
    QCOMPARE(state.GameSwitchGiven, gameSwitchGiven);
    QCOMPARE(state.SelfUpdated, selfUpdated);
}

void TestCommandLine::EmptyArgumentsDoNotCount() {
    const CommandLine state = ParseCommandLine({"", "+connect", "", "vrx://10.0.0.5:700/", ""});
    QCOMPARE(state.GameArgs, QString(" +connect 10.0.0.5:700"));
}

void TestCommandLine::VerifyIsTheLaunchersOwn() {
    CommandLine state = ParseCommandLine({"+game", "Mods\\m", "+verify", "-x"});
    QVERIFY(state.Verify);
    QCOMPARE(state.GameArgs, QString(" +game Mods\\m -x"));
    // Compared exactly, as every switch is: another spelling is the game's.
    state = ParseCommandLine({"+VERIFY", "+verify2"});
    QVERIFY(!state.Verify);
    QCOMPARE(state.GameArgs, QString(" +VERIFY +verify2"));
}

void TestCommandLine::LinksWithControlCharactersRefused_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("gameArgs");
    QTest::addColumn<QStringList>("refused");
    QTest::addColumn<QString>("logLine"); // for the first refused link

    const QString prefix = QStringLiteral("Error: Link refused, it holds control characters: ");
    QTest::newRow("line feed") << QStringList{"+connect", "vrx://10.0.0.5:700\n+quit/"}
                               << " +connect" << QStringList{"vrx://10.0.0.5:700\n+quit/"}
                               << prefix + "vrx://10.0.0.5:700\\x0a+quit/";
    QTest::newRow("vertical tab") << QStringList{"+connect", "vrx://10.0.0.5:700\v+quit/", "-x"}
                                  << " +connect -x" << QStringList{"vrx://10.0.0.5:700\v+quit/"}
                                  << prefix + "vrx://10.0.0.5:700\\x0b+quit/";
    QTest::newRow("delete") << QStringList{"+connect", "vrx://10.0.0.5:700\x7f/"} << " +connect"
                            << QStringList{"vrx://10.0.0.5:700\x7f/"}
                            << prefix + "vrx://10.0.0.5:700\\x7f/";
    QTest::newRow("escape in the dropped last character")
        << QStringList{"+connect", "vrx://10.0.0.5:700\x1b"} << " +connect"
        << QStringList{"vrx://10.0.0.5:700\x1b"} << prefix + "vrx://10.0.0.5:700\\x1b";
    QTest::newRow("carriage return in a link alone")
        << QStringList{"vrx://a\r/", "+connect", "vrx://b/"} << " +connect b"
        << QStringList{"vrx://a\r/"} << prefix + "vrx://a\\x0d/";
    QTest::newRow("two refused") << QStringList{"+connect", "vrx://a\x01/", "vrx://b\x1f/"}
                                 << " +connect" << QStringList{"vrx://a\x01/", "vrx://b\x1f/"}
                                 << prefix + "vrx://a\\x01/";
    QTest::newRow("not a link: passed on")
        << QStringList{"+set", "a\nb"} << " +set a\nb" << QStringList() << QString();
    QTest::newRow("clean link") << QStringList{"+connect", "vrx://10.0.0.5:700/"}
                                << " +connect 10.0.0.5:700" << QStringList() << QString();
    QTest::newRow("behind the link switch")
        << QStringList{"+link", "vrx://10.0.0.5:700/\n+quit"} << " +connect"
        << QStringList{"vrx://10.0.0.5:700/\n+quit"} << prefix + "vrx://10.0.0.5:700/\\x0a+quit";
}

// A line feed ends a command in a game console: a link that holds any control character is
// refused as a whole, nothing of it reaches the game, and the log says so once per link.
void TestCommandLine::LinksWithControlCharactersRefused() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, gameArgs);
    QFETCH(QStringList, refused);
    QFETCH(QString, logLine);

    const CommandLine state = ParseCommandLine(arguments);
    QCOMPARE(state.GameArgs, gameArgs);
    QCOMPARE(state.RefusedLinks, refused);
    if (!refused.isEmpty()) {
        QCOMPARE(RefusedLinkMessage(refused.first()), logLine);
    }
}

void TestCommandLine::SelfUpdateRestartGivesSameArgs_data() {
    QTest::addColumn<QStringList>("arguments");

    QTest::newRow("none") << QStringList();
    QTest::newRow("connect link") << QStringList{"+connect", "vrx://10.0.0.5:700/"};
    QTest::newRow("game switch") << QStringList{"+game", "Mods\\mymod", "+connect",
                                                "vrx://10.0.0.5:700/"};
    QTest::newRow("plain words") << QStringList{"+set", "name", "x", "-y"};
    QTest::newRow("already restarted") << QStringList{"+selfupd", "+connect", "10.0.0.5:700"};
    QTest::newRow("link switch") << QStringList{"+link", "vrx://10.0.0.5:700/"};
    QTest::newRow("link switch, hostile link")
        << QStringList{"+link", "vrx://10.0.0.5:700/\" \"+exec\" \"evil.cfg"};
}

// The self-update hands GameArgs to the new launcher as its blank-separated words with
// "+selfupd" behind them; the restarted launcher must arrive at the same GameArgs.
void TestCommandLine::SelfUpdateRestartGivesSameArgs() {
    QFETCH(QStringList, arguments);

    const CommandLine first = ParseCommandLine(arguments);

    QStringList restart = first.GameArgs.split(u' ', Qt::SkipEmptyParts);
    restart << "+selfupd";
    const CommandLine second = ParseCommandLine(restart);

    QCOMPARE(second.GameArgs, first.GameArgs);
    QCOMPARE(second.GameSwitchGiven, first.GameSwitchGiven);
    QVERIFY(second.SelfUpdated);
}

QTEST_GUILESS_MAIN(TestCommandLine)
#include "test_commandline.moc"
