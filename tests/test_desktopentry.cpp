// The launcher's registration with the user's desktop, on real files in a temporary home:
// the two entries, the default handler in mimeapps.list, rewrites only for a moved folder,
// and a failure that costs the start-up one log line.
#include "platform/DesktopEntryText.h"
#include "platform/DesktopRegistration.h"
#include "support/DeadPort.h"
#include "support/Installation.h"
#include "support/StartupRun.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace vrx;
using namespace vrx::test;

namespace {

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
        expanded << (w == QLatin1String("%u") ? link
                                              : QString(w).replace(QLatin1String("%%"), "%"));
    }
    return expanded;
}

// A home for the registration, with the launcher at a path below it.
struct Desktop {
    Desktop() : Home(QDir::tempPath() + QStringLiteral("/vrx-desktop-XXXXXX")) {}

    QString Data() const { return Home.path() + QStringLiteral("/data"); }
    QString Config() const { return Home.path() + QStringLiteral("/config"); }
    DesktopRegistration For(const QString &launcher) const {
        return DesktopRegistration(launcher, Data(), Config());
    }
    QString Entry(const QString &id) const {
        return Data() + QStringLiteral("/applications/") + id;
    }
    QString LinkEntry() const { return Entry(DesktopRegistration::LinkEntryId); }
    QString MenuEntry() const { return Entry(DesktopRegistration::MenuEntryId); }
    QString MimeApps() const { return Config() + QStringLiteral("/mimeapps.list"); }

    QTemporaryDir Home;
};

QString Value(const QString &path, const char *key) {
    return UnescapeString(QString::fromUtf8(DesktopEntryValue(ReadFile(path), key)));
}

// Which file is there: a rewrite puts a new one in place.
ino_t FileId(const QString &path) {
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_ino : 0;
}

} // namespace

class TestDesktopEntry : public QObject {
    Q_OBJECT

private slots:
    void entriesNameTheLauncher_data();
    void entriesNameTheLauncher();
    void defaultHandlerRecorded_data();
    void defaultHandlerRecorded();
    void rewrittenOnlyWhenMoved();
    void failureGivesReason_data();
    void failureGivesReason();
    void baseFoldersFromEnvironment_data();
    void baseFoldersFromEnvironment();
    void startupRegistersAfterInstallationChecks();
    void startupLogsFailureOnce();
};

void TestDesktopEntry::entriesNameTheLauncher_data() {
    QTest::addColumn<QString>("folder"); // the game folder below the home
    QTest::addColumn<bool>("quoted");

    QTest::newRow("plain") << "games/vrx" << false;
    QTest::newRow("blanks, dollar and percent") << "My Games/$HOME 100%" << true;
    QTest::newRow("quotes, backquote and backslash") << "a\"b`c\\d'e" << true;
    QTest::newRow("non-ASCII") << "Spiele/Grüße" << false;
}

// Run the way a desktop runs them, the entries start this launcher: the link handler with
// "+connect" and the link, the menu entry alone. Only a path that needs it is quoted, since
// the simplest openers split the line on blanks.
void TestDesktopEntry::entriesNameTheLauncher() {
    QFETCH(QString, folder);
    QFETCH(bool, quoted);
    Desktop desktop;
    const QString launcher = desktop.Home.path() + u'/' + folder + QStringLiteral("/Launcher.exe");
    QCOMPARE(Problem(desktop.For(launcher).Register()), QString());

    const QString link = QStringLiteral("vrx://10.0.0.5:700/");
    QCOMPARE(Value(desktop.LinkEntry(), "Type"), QStringLiteral("Application"));
    QCOMPARE(Value(desktop.LinkEntry(), "MimeType"), QStringLiteral("x-scheme-handler/vrx;"));
    QCOMPARE(Value(desktop.LinkEntry(), "NoDisplay"), QStringLiteral("true"));
    const QString exec =
        QString::fromUtf8(DesktopEntryValue(ReadFile(desktop.LinkEntry()), "Exec"));
    QCOMPARE(ExpandExec(exec, link), (QStringList{launcher, "+connect", link}));
    QCOMPARE(exec.startsWith(u'"'), quoted);

    const QString icon = QFileInfo(launcher).absolutePath() + QStringLiteral("/Launcher.svg");
    QCOMPARE(Value(desktop.MenuEntry(), "Type"), QStringLiteral("Application"));
    QCOMPARE(Value(desktop.MenuEntry(), "NoDisplay"), QString());
    QCOMPARE(Value(desktop.MenuEntry(), "Categories"), QStringLiteral("Game;"));
    QCOMPARE(Value(desktop.MenuEntry(), "Icon"), icon);
    QCOMPARE(Value(desktop.MenuEntry(), "TryExec"), launcher);
    QCOMPARE(Value(desktop.MenuEntry(), "Path"), QFileInfo(launcher).absolutePath());
    QCOMPARE(ExpandExec(QString::fromUtf8(DesktopEntryValue(ReadFile(desktop.MenuEntry()), "Exec")),
                        link),
             QStringList{launcher});
}

void TestDesktopEntry::defaultHandlerRecorded_data() {
    QTest::addColumn<QByteArray>("before"); // "-" for no file at all
    QTest::addColumn<QByteArray>("after");

    const QByteArray ours = "x-scheme-handler/vrx=net.vrx_game.VRX.Connect.desktop";
    QTest::newRow("no file") << QByteArray("-") << "[Default Applications]\n" + ours + '\n';
    QTest::newRow("empty file") << QByteArray() << "[Default Applications]\n" + ours + '\n';
    QTest::newRow("other handlers kept")
        << QByteArray("[Default Applications]\ntext/html=firefox.desktop\n\n"
                      "[Added Associations]\nimage/png=gimp.desktop;\n")
        << "[Default Applications]\ntext/html=firefox.desktop\n" + ours +
               "\n\n[Added Associations]\nimage/png=gimp.desktop;\n";
    QTest::newRow("old handler replaced")
        << QByteArray("[Default Applications]\nx-scheme-handler/vrx=old.desktop\na/b=c.desktop\n")
        << "[Default Applications]\n" + ours + "\na/b=c.desktop\n";
    QTest::newRow("group added after the others")
        << QByteArray("[Added Associations]\na/b=c.desktop;")
        << "[Added Associations]\na/b=c.desktop;\n\n[Default Applications]\n" + ours + '\n';
    QTest::newRow("already ours, in a list")
        << "[Default Applications]\r\n" + ours + ";other.desktop;\r\n"
        << "[Default Applications]\r\n" + ours + ";other.desktop;\r\n";
}

// As `xdg-mime default` would: only the vrx line changes, every other handler's stays.
void TestDesktopEntry::defaultHandlerRecorded() {
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);
    Desktop desktop;
    if (before != "-") {
        WriteFile(desktop.MimeApps(), before);
    }
    QCOMPARE(
        Problem(desktop.For(desktop.Home.path() + QStringLiteral("/game/Launcher.exe")).Register()),
        QString());
    QCOMPARE(ReadFile(desktop.MimeApps()), after);
}

// Every start checks the entries, but only a launcher at another path rewrites them; what the
// player changed in an entry otherwise stays.
void TestDesktopEntry::rewrittenOnlyWhenMoved() {
    Desktop desktop;
    const QString first = desktop.Home.path() + QStringLiteral("/game/Launcher.exe");
    QCOMPARE(Problem(desktop.For(first).Register()), QString());
    WriteFile(desktop.MenuEntry(), ReadFile(desktop.MenuEntry()).replace("Name=VRX", "Name=Mine"));
    const ino_t link = FileId(desktop.LinkEntry());
    const ino_t menu = FileId(desktop.MenuEntry());
    const ino_t mimeApps = FileId(desktop.MimeApps());

    QCOMPARE(Problem(desktop.For(first).Register()), QString());
    QCOMPARE(FileId(desktop.LinkEntry()), link);
    QCOMPARE(FileId(desktop.MenuEntry()), menu);
    QCOMPARE(FileId(desktop.MimeApps()), mimeApps);
    QCOMPARE(Value(desktop.MenuEntry(), "Name"), QStringLiteral("Mine"));

    const QString moved = desktop.Home.path() + QStringLiteral("/moved/Launcher.exe");
    QCOMPARE(Problem(desktop.For(moved).Register()), QString());
    QVERIFY(FileId(desktop.LinkEntry()) != link);
    QCOMPARE(Value(desktop.LinkEntry(), "TryExec"), moved);
    QCOMPARE(Value(desktop.MenuEntry(), "TryExec"), moved);
    QCOMPARE(Value(desktop.MenuEntry(), "Name"), QStringLiteral("VRX"));
    QCOMPARE(FileId(desktop.MimeApps()), mimeApps); // already the default
}

void TestDesktopEntry::failureGivesReason_data() {
    QTest::addColumn<QString>("obstacle"); // made a file, or a folder, before registering
    QTest::addColumn<QString>("launcher"); // below the home
    QTest::addColumn<QString>("reason");   // how the reason begins

    QTest::newRow("data folder is a file") << "file data"
                                           << "game/Launcher.exe"
                                           << "Unable to create ";
    QTest::newRow("entry is a folder")
        << "folder data/applications/net.vrx_game.VRX.Connect.desktop"
        << "game/Launcher.exe"
        << "Unable to write to ";
    QTest::newRow("mimeapps.list unreadable") << "folder config/mimeapps.list"
                                              << "game/Launcher.exe"
                                              << "Unable to read ";
    QTest::newRow("line feed in the path") << QString() << "ga\nme/Launcher.exe"
                                           << "The launcher's path cannot be named";
}

void TestDesktopEntry::failureGivesReason() {
    QFETCH(QString, obstacle);
    QFETCH(QString, launcher);
    QFETCH(QString, reason);
    Desktop desktop;
    if (obstacle.startsWith(QLatin1String("file "))) {
        WriteFile(desktop.Home.path() + u'/' + obstacle.mid(5), "x");
    } else if (obstacle.startsWith(QLatin1String("folder "))) {
        QVERIFY(QDir().mkpath(desktop.Home.path() + u'/' + obstacle.mid(7)));
    }
    const QString failure = Problem(desktop.For(desktop.Home.path() + u'/' + launcher).Register());
    QVERIFY(!failure.isEmpty());
    QVERIFY2(failure.startsWith(reason), qPrintable(failure));
    QVERIFY(!failure.contains(u'\n'));
}

void TestDesktopEntry::baseFoldersFromEnvironment_data() {
    QTest::addColumn<QByteArray>("dataHome");
    QTest::addColumn<QByteArray>("configHome");
    QTest::addColumn<QString>("applications");
    QTest::addColumn<QString>("mimeApps");

    QTest::newRow("set") << QByteArray("/x/data/") << QByteArray("/x/config")
                         << "/x/data/applications"
                         << "/x/config/mimeapps.list";
    QTest::newRow("unset") << QByteArray() << QByteArray() << "/home/p/.local/share/applications"
                           << "/home/p/.config/mimeapps.list";
    QTest::newRow("relative ones ignored")
        << QByteArray("data") << QByteArray("config") << "/home/p/.local/share/applications"
        << "/home/p/.config/mimeapps.list";
}

void TestDesktopEntry::baseFoldersFromEnvironment() {
    QFETCH(QByteArray, dataHome);
    QFETCH(QByteArray, configHome);
    QFETCH(QString, applications);
    QFETCH(QString, mimeApps);
    const QByteArray saved[] = {qgetenv("HOME"), qgetenv("XDG_DATA_HOME"),
                                qgetenv("XDG_CONFIG_HOME")};
    auto restore = qScopeGuard([&saved] {
        qputenv("HOME", saved[0]);
        qputenv("XDG_DATA_HOME", saved[1]);
        qputenv("XDG_CONFIG_HOME", saved[2]);
    });
    qputenv("HOME", "/home/p");
    qputenv("XDG_DATA_HOME", dataHome);
    qputenv("XDG_CONFIG_HOME", configHome);
    const DesktopRegistration registration =
        DesktopRegistration::ForCurrentUser(QStringLiteral("/g/Launcher.exe"));
    QCOMPARE(registration.ApplicationsFolder(), applications);
    QCOMPARE(registration.MimeAppsList(), mimeApps);
}

// Registered only once the installation checks have passed, so a link never leads to a
// folder without the game.
void TestDesktopEntry::startupRegistersAfterInstallationChecks() {
    for (const bool complete : {false, true}) {
        Installation install;
        install.WriteSettings(QStringLiteral("[LAUNCHER]\r\nPrimaryHost=%1\r\nFallbackHost=%1\r\n")
                                  .arg(NoAnswer().Host()));
        if (complete) {
            install.AddStandInGame();
            install.AddBaseFolder();
        }
        Desktop desktop;
        StartupRun run(install);
        run.Logic.SetDesktopRegistration(std::make_unique<DesktopRegistration>(
            desktop.For(install.Path(QStringLiteral("Launcher.exe")))));
        run.Start();
        QCOMPARE(QFileInfo::exists(desktop.LinkEntry()), complete);
        QCOMPARE(QFileInfo::exists(desktop.MimeApps()), complete);
        QVERIFY(run.View.Errors.isEmpty());
    }
}

// A desktop that cannot be told is one line in the log; start-up goes on as always.
void TestDesktopEntry::startupLogsFailureOnce() {
    Installation install;
    install.AddStandInGame();
    install.AddBaseFolder();
    install.WriteSettings(QStringLiteral("[LAUNCHER]\r\nPrimaryHost=%1\r\nFallbackHost=%1\r\n")
                              .arg(NoAnswer().Host()));
    Desktop desktop;
    WriteFile(desktop.Data(), "not a folder");
    StartupRun run(install);
    run.Logic.SetDesktopRegistration(std::make_unique<DesktopRegistration>(
        desktop.For(install.Path(QStringLiteral("Launcher.exe")))));
    run.Start();

    const QString failure =
        QStringLiteral("Error: Desktop registration failed. (Unable to create ") + desktop.Data() +
        QStringLiteral("/applications)");
    const QString refused = NoAnswer().Host() + QStringLiteral(": connection refused");
    QCOMPARE(run.View.Log,
             (QStringList{failure, "Welcome to VRX 0.77.", "Checking for updates...",
                          "Error: Update server not available.", "Primary update host " + refused,
                          "Fallback update host " + refused}));
    QVERIFY(run.View.Messages.isEmpty());
    QVERIFY(run.View.Errors.isEmpty());
    QVERIFY(run.View.ButtonEnabled);
}

QTEST_GUILESS_MAIN(TestDesktopEntry)
#include "test_desktopentry.moc"
