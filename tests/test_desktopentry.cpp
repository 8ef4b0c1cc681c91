#include "app/CommandLine.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace vrx;

namespace {

// The value of a key in the [Desktop Entry] group, still in its escaped form.
QString EntryValue(const QString &text, const QString &key) {
    bool inGroup = false;
    for (const QString &line : text.split(u'\n')) {
        if (line.startsWith(u'[')) {
            inGroup = line == QLatin1String("[Desktop Entry]");
        } else if (inGroup && line.startsWith(key + u'=')) {
            return line.mid(key.size() + 1);
        }
    }
    return {};
}

// The general string escapes of desktop files; they are undone before the Exec quoting.
QString UnescapeString(const QString &value) {
    QString out;
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] == u'\\' && i + 1 < value.size()) {
            const QChar next = value[++i];
            out += next == u's'   ? QChar(u' ')
                   : next == u'n' ? QChar(u'\n')
                   : next == u't' ? QChar(u'\t')
                   : next == u'r' ? QChar(u'\r')
                                  : next;
        } else {
            out += value[i];
        }
    }
    return out;
}

// Splits an Exec value the way a desktop does: blanks separate, double quotes group with
// backslash escapes inside, "%u" becomes the link as one argument and "%%" a percent sign.
QStringList ExpandExec(const QString &exec, const QString &link) {
    const QString text = UnescapeString(exec);
    QStringList words;
    QString word;
    bool inWord = false;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            if (c == u'\\' && i + 1 < text.size()) {
                word += text[++i];
            } else if (c == u'"') {
                quoted = false;
            } else {
                word += c;
            }
        } else if (c == u' ') {
            if (inWord) {
                words << word;
            }
            word.clear();
            inWord = false;
        } else if (c == u'"') {
            quoted = true;
            inWord = true;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord) {
        words << word;
    }

    QStringList expanded;
    for (const QString &w : words) {
        if (w == QLatin1String("%u")) {
            expanded << link;
        } else {
            expanded << QString(w).replace(QLatin1String("%%"), QLatin1String("%"));
        }
    }
    return expanded;
}

} // namespace

class TestDesktopEntry : public QObject {
    Q_OBJECT

private slots:
    void LinkReachesTheGame_data();
    void LinkReachesTheGame();
};

void TestDesktopEntry::LinkReachesTheGame_data() {
    QTest::addColumn<QString>("prefix"); // install prefix below a temporary folder
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("gameArgs");

    QTest::newRow("plain prefix") << "usr"
                                  << "vrx://10.0.0.5:700/"
                                  << " +connect 10.0.0.5:700";
    QTest::newRow("prefix with blanks, dollar and percent") << "My Games/$HOME 100%"
                                                            << "vrx://10.0.0.5:700/"
                                                            << " +connect 10.0.0.5:700";
    QTest::newRow("link without slash") << "usr"
                                        << "vrx://10.0.0.5:700"
                                        << " +connect 10.0.0.5:70";
}

// Installs into a fresh prefix, then runs the installed entry's command line the way a
// desktop does for a clicked link.
void TestDesktopEntry::LinkReachesTheGame() {
    QFETCH(QString, prefix);
    QFETCH(QString, link);
    QFETCH(QString, gameArgs);

    const QString cmake = QStandardPaths::findExecutable("cmake");
    if (cmake.isEmpty()) {
        QSKIP("cmake is needed to install the desktop entry");
    }
    const QString buildDir = QFileInfo(qEnvironmentVariable("VRX_LAUNCHER_EXE")).absolutePath();
    QVERIFY2(QFileInfo::exists(buildDir + "/cmake_install.cmake"),
             "VRX_LAUNCHER_EXE must name the launcher in its build folder (run under ctest)");

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString installPrefix = dir.path() + u'/' + prefix;
    QProcess install;
    install.start(cmake, {"--install", buildDir, "--prefix", installPrefix});
    QVERIFY(install.waitForFinished(-1));
    QVERIFY2(install.exitStatus() == QProcess::NormalExit && install.exitCode() == 0,
             install.readAllStandardError().constData());

    const QString entryPath = installPrefix + "/share/applications/vrx-launcher.desktop";
    const QString entry = QString::fromUtf8(test::ReadFile(entryPath));
    QVERIFY2(!entry.isEmpty(), qPrintable(entryPath));
    QCOMPARE(EntryValue(entry, "Type"), QString("Application"));
    QCOMPARE(EntryValue(entry, "MimeType"), QString("x-scheme-handler/vrx;"));

    QStringList command = ExpandExec(EntryValue(entry, "Exec"), link);
    QVERIFY(!command.isEmpty());
    const QString program = command.takeFirst();
    QVERIFY2(program.startsWith(installPrefix + u'/'), qPrintable(program));
    QCOMPARE(QFileInfo(program).fileName(), QString("Launcher.exe"));
    QVERIFY2(QFileInfo(program).isExecutable(), qPrintable(program));

    const CommandLine state = ParseCommandLine(command);
    QCOMPARE(state.GameArgs, gameArgs);
    QVERIFY(!state.GameSwitchGiven);
    QVERIFY(!state.SelfUpdated);
}

QTEST_GUILESS_MAIN(TestDesktopEntry)
#include "test_desktopentry.moc"
