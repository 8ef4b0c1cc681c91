// The launcher installed into a game folder and used on a real X display (a private Xvfb):
// it registers itself, a vrx:// link opened by xdg-open reaches the game, a moved folder is
// found again, and a screenshot of the window is kept in the build tree.
#include "platform/DesktopRegistration.h"
#include "support/DeadPort.h"
#include "support/TestFiles.h"
#include "support/TestHome.h"
#include "support/TestHttpServer.h"
#include "support/TestPublisher.h"
#include "support/XvfbServer.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using namespace vrx;
using namespace vrx::test;

namespace {

const QString ScreenshotSwitch = QStringLiteral("--screenshot");

// The folder the built launcher lies in, which is the build tree.
QString BuildTree() {
    return QFileInfo(BuiltLauncher()).absolutePath();
}

// The stand-in game records its working folder and arguments, one a line, beside itself.
void LayOutGame(const QString &folder, const QString &updateHost,
                const QString &keySetting = QString()) {
    const QString game = folder + QStringLiteral("/VRX.exe");
    WriteFile(game, "#!/bin/sh\n"
                    "out=\"$0.started.tmp\"\n"
                    "echo \"cwd=$(pwd -P)\" > \"$out\"\n"
                    "for a in \"$@\"; do echo \"$a\" >> \"$out\"; done\n"
                    "mv \"$out\" \"$0.started\"\n");
    QFile::setPermissions(game, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    WriteFile(folder + QStringLiteral("/basevrx/vrxconfig.cfg"), "name player7\r\n");
    WriteFile(folder + QStringLiteral("/basevrx/autoexec.cfg"), "aaa\r\n");
    WriteFile(folder + QStringLiteral("/basevrx/vrxsetup.ini"),
              "[LAUNCHER]\r\nPrimaryHost=" + updateHost.toUtf8() +
                  "\r\nFallbackHost=" + NoAnswer().Host().toUtf8() + "\r\n" + keySetting.toUtf8());
}

// The game is started detached, so it may still be on its way when the launcher or xdg-open
// has ended: waits for its record to appear (it is renamed into place whole), then takes it
// away, so the next start cannot be answered by this one's record.
QStringList GameStart(const QString &folder) {
    const QString record = folder + QStringLiteral("/VRX.exe.started");
    if (!QTest::qWaitFor([&record] { return QFileInfo::exists(record); }, 60000)) {
        return {QStringLiteral("no game start recorded")};
    }
    QStringList lines = QString::fromUtf8(ReadFile(record)).split(u'\n', Qt::SkipEmptyParts);
    QFile::remove(record);
    return lines;
}

// Runs a program to its end while this thread keeps serving the update server.
bool RunToEnd(QProcess &process, const QString &program, const QStringList &arguments) {
    process.start(program, arguments);
    if (!process.waitForStarted()) {
        return false;
    }
    if (!QTest::qWaitFor([&process] { return process.state() == QProcess::NotRunning; }, 60000)) {
        process.kill();
        process.waitForFinished();
        return false;
    }
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// Takes a screenshot of the display through this same program, run as an X client.
QImage Screenshot(const TestHome &home, const QString &display, const QString &file) {
    QProcess grab;
    grab.setProcessEnvironment(home.Environment(display));
    grab.start(QCoreApplication::applicationFilePath(), {ScreenshotSwitch, file});
    if (!grab.waitForFinished(30000) || grab.exitCode() != 0) {
        return {};
    }
    return QImage(file);
}

// Where the navy log lies on the screen: the bounding box of its colour.
QRect NavyArea(const QImage &image) {
    const QRgb navy = qRgb(0, 0, 128);
    QRect area;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, y) == navy) {
                area |= QRect(x, y, 1, 1);
            }
        }
    }
    return area;
}

int CountColour(const QImage &image, const QRect &area, QRgb colour) {
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            count += image.pixel(x, y) == colour ? 1 : 0;
        }
    }
    return count;
}

// Yellow text, smoothed at its edges.
int CountYellow(const QImage &image, const QRect &area) {
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            count += qRed(pixel) > 200 && qGreen(pixel) > 200 && qBlue(pixel) < 100 ? 1 : 0;
        }
    }
    return count;
}

int DistinctColours(const QImage &image, const QRect &area) {
    QSet<QRgb> colours;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            colours.insert(image.pixel(x, y));
        }
    }
    return int(colours.size());
}

// The window as the player sees it: the navy log with yellow text, below it the progress bar
// and below that the button with its caption.
bool ShowsWindow(const QImage &image) {
    if (image.isNull()) {
        return false;
    }
    const QRect log = NavyArea(image);
    if (log.width() < 340 || log.width() > 353 || log.height() < 170 || log.height() > 185) {
        return false;
    }
    const int left = log.left();
    const QRect bar(left + 2, log.top() + 187, 340, 12);
    const QRect button(left + 20, log.top() + 215, 310, 20);
    return CountYellow(image, log) > 20 && image.rect().contains(button) &&
           CountColour(image, bar, qRgb(0, 0, 128)) == 0 && DistinctColours(image, button) >= 2;
}

} // namespace

class TestInstalledDesktop : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void installLayouts();
    void linkReachesTheGameAfterInstallAndMove();
    void windowScreenshot();

private:
    std::unique_ptr<XvfbServer> X;
};

void TestInstalledDesktop::initTestCase() {
    QVERIFY2(!BuiltLauncher().isEmpty(), "VRX_LAUNCHER_EXE must name the built launcher");
    QVERIFY2(QFileInfo::exists(BuildTree() + QStringLiteral("/cmake_install.cmake")),
             "VRX_LAUNCHER_EXE must name the launcher in its build tree (run under ctest)");
    X = std::make_unique<XvfbServer>();
}

#define REQUIRE_DISPLAY()                                                                          \
    if (!X->IsRunning()) {                                                                         \
        QSKIP(qPrintable(QStringLiteral("No X display for this test: ") + X->Failure()));          \
    }

// A player's game folder gets the launcher at its root, stripped, beside its icon, and the
// AppStream metainfo below share/metainfo, and nothing else; the publisher's tools come only
// with their own component, below bin/.
void TestInstalledDesktop::installLayouts() {
    const QString cmake = QStandardPaths::findExecutable(QStringLiteral("cmake"));
    if (cmake.isEmpty()) {
        QSKIP("cmake is needed to install");
    }
    QTemporaryDir target;
    const QString game = target.path() + QStringLiteral("/game");
    const QString publisher = target.path() + QStringLiteral("/publisher");
    QProcess install;
    install.setProcessChannelMode(QProcess::MergedChannels);
    QVERIFY2(RunToEnd(install, cmake, {"--install", BuildTree(), "--prefix", game}),
             install.readAll().constData());
    QCOMPARE(QDir(game).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name),
             (QStringList{"Launcher.exe", DesktopRegistration::IconName, "share"}));
    const QString installed = game + QStringLiteral("/Launcher.exe");
    QVERIFY(QFileInfo(installed).isExecutable());
    // No symbols: they are most of the built file and no use to a player.
    QProcess readelf;
    readelf.setProcessChannelMode(QProcess::MergedChannels);
    QVERIFY(RunToEnd(readelf, QStringLiteral("readelf"), {"-S", "--wide", installed}));
    const QByteArray sections = readelf.readAll();
    QVERIFY2(sections.contains(".text") && !sections.contains(".symtab") &&
                 !sections.contains(".debug_"),
             sections.constData());
    QVERIFY(QFileInfo(installed).size() < QFileInfo(BuiltLauncher()).size());
    // The metainfo names the menu entry the launcher writes, and software centres take it.
    const QString metainfo = game + QStringLiteral("/share/metainfo/net.vrx_game.VRX.metainfo.xml");
    QCOMPARE(
        QDir(game + QStringLiteral("/share")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
        QStringList{"metainfo"});
    QVERIFY(ReadFile(metainfo).contains("<launchable type=\"desktop-id\">" +
                                        DesktopRegistration::MenuEntryId.toUtf8() +
                                        "</launchable>"));
    const QString appstreamcli = QStandardPaths::findExecutable(QStringLiteral("appstreamcli"));
    QVERIFY2(!appstreamcli.isEmpty(), "appstreamcli is missing (scripts/setup.sh installs it)");
    QProcess validate;
    validate.setProcessChannelMode(QProcess::MergedChannels);
    // Offline, as test machines may be: a web address that does not answer is not the file's
    // fault.
    QVERIFY2(RunToEnd(validate, appstreamcli, {"validate", "--no-net", metainfo}),
             validate.readAll().constData());

    QVERIFY2(
        RunToEnd(install, cmake,
                 {"--install", BuildTree(), "--component", "publisher", "--prefix", publisher}),
        install.readAll().constData());
    QCOMPARE(QDir(publisher).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             QStringList{"bin"});
    const QStringList tools = QDir(publisher + QStringLiteral("/bin")).entryList(QDir::Files);
    QVERIFY(!tools.isEmpty() && !tools.contains(QStringLiteral("Launcher.exe")));
}

// Installed with cmake into a game folder and started once, the launcher registers itself;
// xdg-open then hands it a link, and the game is started from its folder with the server's
// address. After the folder has moved, one start points the link at the new place.
void TestInstalledDesktop::linkReachesTheGameAfterInstallAndMove() {
    REQUIRE_DISPLAY();
    const QString cmake = QStandardPaths::findExecutable(QStringLiteral("cmake"));
    const QString xdgOpen = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (cmake.isEmpty() || xdgOpen.isEmpty()) {
        QSKIP("cmake and xdg-open (Debian package xdg-utils, see scripts/setup.sh) are needed");
    }

    QTemporaryDir games;
    QString folder = games.path() + QStringLiteral("/vrx");
    QProcess install;
    install.setProcessChannelMode(QProcess::MergedChannels);
    QVERIFY2(RunToEnd(install, cmake, {"--install", BuildTree(), "--prefix", folder}),
             install.readAll().constData());

    TestHttpServer server;
    const TestPublisher publisher;
    publisher.ServeManifest(server, "<?xml version='1.0'?><update expires='2999-12-31T00:00:00Z'>"
                                    "<lastver>33</lastver></update>");
    LayOutGame(folder, server.Host(), publisher.KeySetting());
    TestHome home;
    const QString linkEntry =
        home.DataHome() + QStringLiteral("/applications/") + DesktopRegistration::LinkEntryId;

    for (const char *step : {"installed", "moved"}) {
        if (qstrcmp(step, "moved") == 0) {
            const QString moved = games.path() + QStringLiteral("/moved");
            QVERIFY(QDir().rename(folder, moved));
            folder = moved;
        }
        // One start, no arguments: it registers itself, finds nothing to update and starts
        // the game a second later.
        QProcess first;
        first.setProcessEnvironment(home.Environment(X->Display()));
        QVERIFY2(RunToEnd(first, folder + QStringLiteral("/Launcher.exe"), {}), step);
        QCOMPARE(GameStart(folder), QStringList{"cwd=" + QDir(folder).canonicalPath()});
        QVERIFY2(ReadFile(linkEntry).contains("Exec=" + QFile::encodeName(folder)), step);

        QProcess opener;
        opener.setProcessEnvironment(home.Environment(X->Display()));
        opener.setProcessChannelMode(QProcess::MergedChannels);
        opener.setWorkingDirectory(home.Path());
        QVERIFY2(RunToEnd(opener, xdgOpen, {QStringLiteral("vrx://127.0.0.1:27960/")}),
                 opener.readAll().constData());
        QCOMPARE(GameStart(folder), (QStringList{"cwd=" + QDir(folder).canonicalPath(), "+connect",
                                                 "127.0.0.1:27960"}));
    }
}

// Kept in the build tree as a test artifact: the window on a real display, with the log
// showing why it waits for the player.
void TestInstalledDesktop::windowScreenshot() {
    REQUIRE_DISPLAY();
    QTemporaryDir game;
    LayOutGame(game.path(), NoAnswer().Host()); // no update server answers
    const QString launcher = game.path() + QStringLiteral("/Launcher.exe");
    QVERIFY(QFile::copy(BuiltLauncher(), launcher));
    TestHome home;
    QProcess process;
    process.setProcessEnvironment(home.Environment(X->Display()));
    process.start(launcher, {});
    QVERIFY(process.waitForStarted());
    auto stop = qScopeGuard([&process] {
        process.kill();
        process.waitForFinished();
    });
    QByteArray output;
    QTRY_VERIFY_WITH_TIMEOUT(
        (output += process.readAllStandardOutput()).contains("Error: Update server not available."),
        20000);

    const QString artifacts = BuildTree() + QStringLiteral("/test-artifacts");
    QVERIFY(QDir().mkpath(artifacts));
    const QString file = artifacts + QStringLiteral("/launcher-window.png");
    QFile::remove(file);
    // Drawing goes on after the last line; the screenshot is taken until the window shows.
    QTRY_VERIFY_WITH_TIMEOUT(ShowsWindow(Screenshot(home, X->Display(), file)), 20000);
    qInfo("Screenshot of the window: %s", qPrintable(file));

    // The window carries the launcher's icon for the title bar and the taskbar, drawn from
    // the picture built into the program.
    QProcess xprop;
    xprop.setProcessEnvironment(home.Environment(X->Display()));
    xprop.setProcessChannelMode(QProcess::MergedChannels);
    xprop.start(QStringLiteral("xprop"), {QStringLiteral("-name"), QStringLiteral("VRX Launcher "),
                                          QStringLiteral("_NET_WM_ICON")});
    QVERIFY(xprop.waitForFinished(30000));
    const QByteArray icon = xprop.readAll();
    QVERIFY2(icon.startsWith("_NET_WM_ICON(CARDINAL) =") && icon.contains("Icon (32 x 32)"),
             icon.left(300).constData());
}

int main(int argc, char *argv[]) {
    if (argc == 3 && ScreenshotSwitch == QLatin1String(argv[1])) {
        QGuiApplication app(argc, argv);
        QScreen *screen = QGuiApplication::primaryScreen();
        return screen && screen->grabWindow(0).save(QString::fromLocal8Bit(argv[2]), "PNG") ? 0 : 1;
    }
    QCoreApplication app(argc, argv);
    TestInstalledDesktop test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_installeddesktop.moc"
