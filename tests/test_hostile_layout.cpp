// A hostile local layout against the built launcher: a second mount inside the game folder,
// planted partial files, special files where the player's files should be, and a game folder
// whose name is not UTF-8. Each test says what the log shows and checks that nothing outside
// the expected set changed.
#include "settings/IniFile.h"
#include "support/ExtraMounts.h"
#include "support/Installation.h"
#include "support/LauncherProcess.h"
#include "support/Signing.h"
#include "support/TestFiles.h"
#include "support/TestHttpServer.h"
#include "support/TreeSnapshot.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

using namespace vrx;
using namespace vrx::test;

namespace {

const QString ManifestPath = QStringLiteral("/files/update/vrxupdate.xml");

QByteArray ManifestText(int lastVer, const QByteArray &files = {}) {
    return "<update><lastver>" + QByteArray::number(lastVer) + "</lastver>" +
           (files.isEmpty() ? QByteArray() : "<files ver='34'>" + files + "</files>") + "</update>";
}

void SetModified(const QString &path, qint64 secondsAgo) {
    const qint64 when = QDateTime::currentSecsSinceEpoch() - secondsAgo;
    const struct timeval times[2] = {{time_t(when), 0}, {time_t(when), 0}};
    QVERIFY(::lutimes(QFile::encodeName(path).constData(), times) == 0);
}

// The installation's folder renamed to bytes that are not UTF-8, with a link of a readable
// name beside it to reach it by; the folder gets its name back when this goes.
struct FolderOfOtherBytes {
    FolderOfOtherBytes(const QTemporaryDir &parent, const Installation &install)
        : Named(QFile::encodeName(install.AppDir().chopped(1))),
          Bytes(QFile::encodeName(parent.path()) + "/vrx \xe9t\xe9 \xff"),
          Link(parent.filePath(QStringLiteral("game"))) {
        Moved = ::rename(Named.constData(), Bytes.constData()) == 0 &&
                ::symlink(Bytes.constData(), QFile::encodeName(Link).constData()) == 0;
    }
    ~FolderOfOtherBytes() { ::rename(Bytes.constData(), Named.constData()); }
    FolderOfOtherBytes(const FolderOfOtherBytes &) = delete;
    FolderOfOtherBytes &operator=(const FolderOfOtherBytes &) = delete;

    const QByteArray Named; // where the installation was made
    const QByteArray Bytes; // where it is now
    const QString Link;     // a readable name that leads there
    bool Moved = false;
};

QString PartialName(const QByteArray &content) {
    return QStringLiteral(".vrx-") + Sha256Hex(content) + QStringLiteral(".part");
}

} // namespace

Q_DECLARE_METATYPE(QStringList)

class TestHostileLayout : public QObject {
    Q_OBJECT

private slots:
    void removalNeverCrossesAMount();
    void plantedPartialIsNeverWrittenThrough_data();
    void plantedPartialIsNeverWrittenThrough();
    void orphanedPartialsGoAtStart();
    void specialFilesAreLeftUnopened();
    void linkAtADesktopEntryIsReplacedNotFollowed();
    void gameFolderNamedInOtherBytes();
    void modNamedInOtherBytes();
    void selfUpdateInGameFolderOfOtherBytes();
};

// basevrx mounted a second time below Mods/: removing that folder stops at the mount, and the
// sweep for leftovers never walks into another mount either.
void TestHostileLayout::removalNeverCrossesAMount() {
    TestHttpServer server;
    server.Serve(ManifestPath, ManifestText(34, "<remdir dir='Mods\\'>Evil</remdir>"
                                                "<crdir>after</crdir>"));
    Installation install;
    install.AddSettledGame(server.Host());
    WriteFile(install.Path(QStringLiteral("Mods/Evil/notes.txt")), "mod notes");
    QVERIFY(QDir().mkpath(install.Path(QStringLiteral("Mods/Evil/base"))));
    QTemporaryDir outside;
    const QByteArray leftover = ".vrx-0123456789ab.tmp";
    WriteFile(outside.filePath(QString::fromLatin1(leftover)), "someone else's file");
    QVERIFY(QDir().mkpath(install.Path(QStringLiteral("Mods/Other"))));
    BindMount settings;
    BindMount elsewhere;
    if (!settings.Mount(install.Path(QStringLiteral("basevrx")),
                        install.Path(QStringLiteral("Mods/Evil/base"))) ||
        !elsewhere.Mount(outside.path(), install.Path(QStringLiteral("Mods/Other")))) {
        QSKIP(qPrintable(settings.Problem() + elsewhere.Problem()));
    }
    LauncherProcess launcher(install.AppDir());
    QVERIFY(launcher.Install(true));
    const QMap<QString, QByteArray> base = TreeSnapshot(install.Path(QStringLiteral("basevrx")));
    const QMap<QString, QByteArray> before = TreeSnapshot(outside.path());

    QVERIFY(launcher.Start());
    // A folder that cannot be removed is a logged line, not a failed section: the pass goes
    // on and records its number, the one change basevrx may see.
    QVERIFY2(launcher.WaitForOutput("VRX sucessful updated!"), launcher.Output().constData());
    launcher.Kill();
    const QString expected = QStringLiteral("Evil folder delete error %1 - %2")
                                 .arg(install.Path(QStringLiteral("Mods/Evil")))
                                 .arg(EXDEV);
    QVERIFY2(launcher.Output().contains(expected.toUtf8()), launcher.Output().constData());
    QMap<QString, QByteArray> after = TreeSnapshot(install.Path(QStringLiteral("basevrx")));
    QVERIFY(after.remove(QStringLiteral("vrxsetup.ini")) == 1);
    QMap<QString, QByteArray> unchanged = base;
    unchanged.remove(QStringLiteral("vrxsetup.ini"));
    QCOMPARE(after, unchanged);
    QFile settingsFile(install.Path(QStringLiteral("basevrx/vrxsetup.ini")));
    QVERIFY(settingsFile.open(QIODevice::ReadOnly));
    QVERIFY(settingsFile.readAll().contains("Update=34"));
    QCOMPARE(TreeSnapshot(outside.path()), before);
    QVERIFY(QFile::exists(install.Path(QStringLiteral("Mods/Evil/base/vrxsetup.ini"))));
}

void TestHostileLayout::plantedPartialIsNeverWrittenThrough_data() {
    QTest::addColumn<QString>("planted");
    QTest::newRow("hard link to a file outside") << "hard link";
    QTest::newRow("symbolic link to a file outside") << "symbolic link";
    QTest::newRow("folder") << "folder";
    QTest::newRow("larger than the file, sparse") << "too large";
}

// Whatever lies at the partial file's name that an earlier attempt cannot have left is removed
// unread; the file then downloads afresh, whole, and nothing outside changes.
void TestHostileLayout::plantedPartialIsNeverWrittenThrough() {
    QFETCH(QString, planted);
    const QByteArray data(300 * 1024, 'p');
    TestHttpServer server;
    server.Serve(ManifestPath,
                 ManifestText(34, "<file " + FileFactsAttributes(data) + ">data.pak</file>"));
    ScriptedAnswer answer;
    answer.Body = data;
    server.ServeAnswer(QStringLiteral("/files/update/data.pak"), answer);
    Installation install;
    install.AddSettledGame(server.Host());
    LauncherProcess launcher(install.AppDir());
    QVERIFY(launcher.Install(true));
    QMap<QString, QByteArray> before = TreeSnapshot(install.AppDir());
    const QString partial = install.Path(PartialName(data));
    const QString victim = install.Path(QStringLiteral("../victim of ") + planted);
    WriteFile(victim, "not to be written");
    auto removeVictim = qScopeGuard([&victim] { QFile::remove(victim); });
    if (planted == QLatin1String("hard link")) {
        QVERIFY(::link(QFile::encodeName(victim).constData(),
                       QFile::encodeName(partial).constData()) == 0);
    } else if (planted == QLatin1String("symbolic link")) {
        QVERIFY(QFile::link(victim, partial));
    } else if (planted == QLatin1String("folder")) {
        WriteFile(partial + QStringLiteral("/inside"), "x");
    } else {
        QFile big(partial);
        QVERIFY(big.open(QIODevice::WriteOnly));
        QVERIFY(big.resize(qint64(50) * 1024 * 1024 * 1024));
    }

    QVERIFY(launcher.Start());
    QVERIFY2(launcher.WaitForOutput("VRX sucessful updated!"), launcher.Output().constData());
    launcher.Kill();
    QCOMPARE(ReadFile(victim), QByteArray("not to be written"));
    QCOMPARE(ReadFile(install.Path(QStringLiteral("data.pak"))), data);
    // Asked for whole: nothing of the planted file counted as a start.
    for (const RecordedRequest &request : server.Requests()) {
        QVERIFY(!request.HasHeader("Range"));
    }
    QMap<QString, QByteArray> after = TreeSnapshot(install.AppDir());
    for (auto *tree : {&before, &after}) {
        for (const QString &key : tree->keys()) {
            if (key.startsWith(PartialName(data)) || key == QLatin1String("basevrx/vrxsetup.ini")) {
                tree->remove(key);
            }
        }
    }
    after.remove(QStringLiteral("data.pak"));
    QCOMPARE(after, before);
    QVERIFY(!QFile::exists(partial) && !QFileInfo(partial).isSymLink());
}

// A partial file from before the last recorded section belongs to no section still to come;
// one from after it is kept for its next attempt.
void TestHostileLayout::orphanedPartialsGoAtStart() {
    TestHttpServer server;
    server.Serve(ManifestPath, ManifestText(33));
    Installation install;
    install.AddSettledGame(server.Host());
    SetModified(install.Path(QStringLiteral("basevrx/vrxsetup.ini")), 3600);
    const QString orphan = install.Path(QStringLiteral("maps/") + PartialName("old"));
    const QString kept = install.Path(PartialName("new"));
    WriteFile(orphan, "o");
    WriteFile(kept, "n");
    SetModified(orphan, 7200);
    LauncherProcess launcher(install.AppDir());
    QVERIFY(launcher.Install(true));
    QMap<QString, QByteArray> before = TreeSnapshot(install.AppDir());

    QVERIFY(launcher.Start());
    QVERIFY2(launcher.WaitForOutput("Updates not found."), launcher.Output().constData());
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(install.Path(QStringLiteral("VRX.exe.started"))), 60000);
    launcher.Kill();
    before.remove(QStringLiteral("maps/") + PartialName("old"));
    QMap<QString, QByteArray> after = TreeSnapshot(install.AppDir());
    after.remove(QStringLiteral("VRX.exe.started"));
    after.remove(QStringLiteral("Launcher.tidy")); // it ended by itself, leaving nothing
    QCOMPARE(after, before);
}

// FIFOs where the settings, a configuration file, mimeapps.list and a desktop entry should be:
// none is opened, each gives one line, and the start goes on to the game.
void TestHostileLayout::specialFilesAreLeftUnopened() {
    TestHttpServer server;
    server.Serve(ManifestPath, ManifestText(33));
    Installation install;
    install.AddSettledGame(server.Host());
    QTemporaryDir home;
    const QString entry = home.filePath(QStringLiteral("data/applications/"
                                                       "net.vrx_game.VRX.Connect.desktop"));
    const QString mimeApps = home.filePath(QStringLiteral("config/mimeapps.list"));
    QVERIFY(QDir().mkpath(home.filePath(QStringLiteral("data/applications"))));
    QVERIFY(QDir().mkpath(home.filePath(QStringLiteral("config"))));
    const QString config = install.Path(QStringLiteral("basevrx/vrxconfig.cfg"));
    QFile::remove(config);
    for (const QString &fifo : {entry, mimeApps, config}) {
        QVERIFY(::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
    }
    LauncherProcess launcher(install.AppDir());
    QVERIFY(launcher.Install(true));
    launcher.Environment().insert(QStringLiteral("XDG_DATA_HOME"), home.filePath("data"));
    launcher.Environment().insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath("config"));
    const QMap<QString, QByteArray> before = TreeSnapshot(install.AppDir());
    const QMap<QString, QByteArray> homeBefore = TreeSnapshot(home.path());

    QVERIFY(launcher.Start({QStringLiteral("+connect"), QStringLiteral("vrx://10.0.0.7:27960/")}));
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(install.Path(QStringLiteral("VRX.exe.started"))), 60000);
    const QByteArray log = launcher.Output();
    launcher.Kill();
    QVERIFY2(log.contains("Error: Desktop registration failed. (Not a regular file: " +
                          entry.toUtf8() + ")\n"),
             log.constData());
    QVERIFY2(log.contains("Error: Not a regular file, left alone: " + config.toUtf8() + "\n"),
             log.constData());
    QCOMPARE(log.count("Error:"), 2);
    QVERIFY(log.contains("Updates not found."));
    QVERIFY(install.GameStart().contains(QStringLiteral("10.0.0.7:27960")));
    QMap<QString, QByteArray> after = TreeSnapshot(install.AppDir());
    after.remove(QStringLiteral("VRX.exe.started"));
    after.remove(QStringLiteral("Launcher.tidy"));
    QCOMPARE(after, before);
    QCOMPARE(TreeSnapshot(home.path()), homeBefore);
}

// A link planted at a desktop entry's name: the entry replaces the link, its target stays.
void TestHostileLayout::linkAtADesktopEntryIsReplacedNotFollowed() {
    TestHttpServer server;
    server.Serve(ManifestPath, ManifestText(33));
    Installation install;
    install.AddSettledGame(server.Host());
    QTemporaryDir home;
    const QString entry =
        home.filePath(QStringLiteral("data/applications/net.vrx_game.VRX.desktop"));
    const QString victim = home.filePath(QStringLiteral("victim.txt"));
    WriteFile(victim, "the player's own file");
    QVERIFY(QDir().mkpath(home.filePath(QStringLiteral("data/applications"))));
    QVERIFY(QFile::link(victim, entry));
    LauncherProcess launcher(install.AppDir());
    QVERIFY(launcher.Install(true));
    launcher.Environment().insert(QStringLiteral("XDG_DATA_HOME"), home.filePath("data"));
    launcher.Environment().insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath("config"));

    QVERIFY(launcher.Start());
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(install.Path(QStringLiteral("VRX.exe.started"))), 60000);
    launcher.Kill();
    QVERIFY2(!launcher.Output().contains("Error:"), launcher.Output().constData());
    QCOMPARE(ReadFile(victim), QByteArray("the player's own file"));
    QVERIFY(!QFileInfo(entry).isSymLink());
    QVERIFY(ReadFile(entry).contains("Exec="));
}

// The game folder's name is not UTF-8: the launcher works in it by its bytes, applies an
// update there and records it.
void TestHostileLayout::gameFolderNamedInOtherBytes() {
    const QByteArray data = "a map in a folder of other bytes";
    TestHttpServer server;
    server.Serve(ManifestPath, ManifestText(34, "<file>new.map</file>"));
    server.Serve(QStringLiteral("/files/update/new.map"), data);
    QTemporaryDir parent;
    Installation install(parent.path());
    install.AddSettledGame(server.Host());
    LauncherProcess installer(install.AppDir());
    QVERIFY(installer.Install(true));
    // Reached through a link of a readable name; the launcher finds its folder by its bytes.
    const FolderOfOtherBytes moved(parent, install);
    QVERIFY(moved.Moved);
    const QByteArray &bytes = moved.Bytes;
    const QString &link = moved.Link;
    LauncherProcess launcher(link + u'/');

    QVERIFY(launcher.Start());
    QVERIFY2(launcher.WaitForOutput("VRX sucessful updated!"), launcher.Output().constData());
    launcher.Kill();
    const QByteArray log = launcher.Output();
    QVERIFY2(!log.contains("Game file not found"), log.constData());
    QCOMPARE(ReadFile(link + QStringLiteral("/new.map")), data);
    QCOMPARE(IniFile(link + QStringLiteral("/basevrx/vrxsetup.ini"))
                 .ReadInteger(QStringLiteral("LAUNCHER"), QStringLiteral("Update"), 0),
             34);

    // The next start finds nothing to update and starts the game in that folder, with an
    // argument in the same other bytes passed on as it was given.
    LauncherProcess player(link + u'/');
    const QByteArray name = "pl\xe4yer";
    QVERIFY(player.StartWithBytes({"+name", name}));
    QVERIFY2(player.WaitForOutput("Updates not found."), player.Output().constData());
    const QString record = link + QStringLiteral("/VRX.exe.started");
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(record), 60000);
    player.Kill();
    QVERIFY2(!player.Output().contains("Game file not found"), player.Output().constData());
    QCOMPARE(ReadFile(record), "cwd=" + bytes + "\n+name\n" + name + "\n");
}

// A mod whose folder is named in other bytes, inside a game folder named in other bytes: the
// catalogue lists it by those bytes, finds it remembered in the settings and hands the game its
// folder exactly, where a name turned into text and back would have come out as "caf\uFFFD".
void TestHostileLayout::modNamedInOtherBytes() {
    TestHttpServer server;
    server.Serve(ManifestPath, ManifestText(33));
    QTemporaryDir parent;
    Installation install(parent.path());
    install.AddSettledGame(server.Host());
    install.AddMod(QStringLiteral("cafe"), QByteArray("[MOD_INFO]\r\nname=Caf\xc3\xa9\r\n"));
    const QString settings = install.Path(QStringLiteral("basevrx/vrxsetup.ini"));
    WriteFile(settings, ReadFile(settings) + "Mod=caf\xe9\r\n");
    LauncherProcess installer(install.AppDir());
    QVERIFY(installer.Install(true));
    const QByteArray mods = QFile::encodeName(install.Path(QStringLiteral("Mods/")));
    QVERIFY(::rename(mods + "cafe", mods + "caf\xe9") == 0);
    const FolderOfOtherBytes moved(parent, install);
    const QByteArray &bytes = moved.Bytes;
    // Back to names that Qt's removal of the temporary folder can spell, the mod first.
    auto back = qScopeGuard([&] { ::rename(bytes + "/Mods/caf\xe9", bytes + "/Mods/cafe"); });
    QVERIFY(moved.Moved);
    const QString &link = moved.Link;

    LauncherProcess player(link + u'/');
    QVERIFY(player.Start());
    QVERIFY2(player.WaitForOutput("Updates not found."), player.Output().constData());
    const QString record = link + QStringLiteral("/VRX.exe.started");
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(record), 60000);
    player.Kill();
    QCOMPARE(ReadFile(record), "cwd=" + bytes + "\n+game\nMods/caf\xe9\n");
}

// The launcher replaces itself in a game folder named in other bytes: the new build is staged,
// swapped in and started again from that folder by its bytes, with "+selfupd".
void TestHostileLayout::selfUpdateInGameFolderOfOtherBytes() {
    const QString built = qEnvironmentVariable("VRX_UNSIGNED_LAUNCHER_EXE");
    QTemporaryDir published;
    const QString newBuild = published.filePath(QStringLiteral("Launcher.exe"));
    const QByteArray newBytes = ReadFile(built) + "\nVRX published build\n";
    WriteFile(newBuild, newBytes);
    TestHttpServer server;
    server.ServeFile(QStringLiteral("/files/update/Launcher.exe"), newBuild);
    server.Serve(ManifestPath, ManifestText(34, "<file dir='' url=''>Launcher.exe</file>"));
    QTemporaryDir parent;
    Installation install(parent.path());
    install.AddSettledGame(server.Host());
    LauncherProcess installer(install.AppDir());
    QVERIFY(installer.Install(true));
    const FolderOfOtherBytes moved(parent, install);
    QVERIFY(moved.Moved);
    const QString &link = moved.Link;
    // Found by what /proc names it, taken through the same conversion as the path asked for.
    const QString running = QFile::decodeName(moved.Bytes + "/Launcher.exe");
    auto stop = qScopeGuard([&] { KillLaunchersIn(running); }); // before the folder goes back

    LauncherProcess first(link + u'/');
    QVERIFY(first.Start());
    QVERIFY2(first.WaitForOutput("Lancher update begin"), first.Output().constData());
    QVERIFY(first.WaitForExit());
    QTRY_VERIFY_WITH_TIMEOUT(LaunchersIn(running).size() == 1, 60000);
    QCOMPARE(CommandLineOf(LaunchersIn(running).first()).mid(1), QStringList{"+selfupd"});
    QCOMPARE(ReadFile(link + QStringLiteral("/Launcher.exe")), newBytes);
    QVERIFY(!QFile::exists(link + QStringLiteral("/Launcher.exe_")));
    QTRY_COMPARE_WITH_TIMEOUT(
        IniFile(link + QStringLiteral("/basevrx/vrxsetup.ini"))
            .ReadInteger(QStringLiteral("LAUNCHER"), QStringLiteral("Update"), 0),
        34, 60000);
}

QTEST_GUILESS_MAIN(TestHostileLayout)
#include "test_hostile_layout.moc"
