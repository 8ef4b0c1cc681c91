// The launcher's own files are judged as the file system judges names. On exFAT (as on NTFS)
// "BASEVRX\VRXSETUP.INI" is the settings file and "LAUNCHER.EXE" the launcher, so a manifest
// that spells them so is refused like one that spells them right; the publisher's tool refuses
// the same names by the same rule.
#include "settings/IniFile.h"
#include "support/ExtraMounts.h"
#include "support/Installation.h"
#include "support/LauncherProcess.h"
#include "support/TestFiles.h"
#include "support/TestHttpServer.h"
#include "support/TreeSnapshot.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace vrx;
using namespace vrx::test;

namespace {

QString Publish(const QStringList &arguments, int *exitCode) {
    QProcess tool;
    tool.setProcessChannelMode(QProcess::MergedChannels);
    tool.start(qEnvironmentVariable("VRX_PUBLISH_EXE"), arguments);
    tool.waitForFinished(60000);
    *exitCode = tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1;
    return QString::fromLocal8Bit(tool.readAll()).trimmed();
}

} // namespace

class TestOwnNames : public QObject {
    Q_OBJECT

private slots:
    void caseFoldedSpellingsOfOwnFilesAreRefused();
    void publisherRefusesWhatAFileSystemWouldFold_data();
    void publisherRefusesWhatAFileSystemWouldFold();
};

void TestOwnNames::caseFoldedSpellingsOfOwnFilesAreRefused() {
    CaseFoldingFolder disk;
    if (!disk.Make()) {
        QSKIP(qPrintable(disk.Problem()));
    }
    TestHttpServer server;
    Installation install(disk.Path());
    install.AddSettledGame(server.Host());
    WriteFile(install.Path(QStringLiteral("evil.exe")), "not the launcher");
    LauncherProcess launcher(install.AppDir());
    QVERIFY(launcher.Install(true));

    server.Serve(QStringLiteral("/files/update/vrxupdate.xml"),
                 "<update><lastver>34</lastver><files ver='34'>"
                 "<file dir='BASEVRX\\'>VRXSETUP.INI</file>"
                 "<rename newname='LAUNCHER.EXE'>evil.exe</rename>"
                 "<delete>UPDATE.BAT.</delete>"
                 "<remdir>BaseVRX</remdir>"
                 "<file>new.map</file>"
                 "<crdir>done</crdir>"
                 "</files></update>");
    server.Serve(QStringLiteral("/files/update/VRXSETUP.INI"),
                 "[LAUNCHER]\r\nPrimaryHost=attacker.invalid\r\nUpdateKey=\r\n");
    server.Serve(QStringLiteral("/files/update/new.map"), "a map the section brings");
    const QMap<QString, QByteArray> before = TreeSnapshot(install.AppDir());

    QVERIFY(launcher.Start());
    QVERIFY2(launcher.WaitForOutput("done folder created."), launcher.Output().constData());
    launcher.Kill();

    // The launcher names the game folder as the system does (backslashes on Windows).
    const QString app = QDir::toNativeSeparators(install.AppDir());
    const QString log = QString::fromUtf8(launcher.Output());
    for (const QString &refused :
         {app + QStringLiteral("BASEVRX/VRXSETUP.INI"), app + QStringLiteral("LAUNCHER.EXE"),
          app + QStringLiteral("UPDATE.BAT."), app + QStringLiteral("BaseVRX")}) {
        QVERIFY2(log.contains(QStringLiteral("Error: Unsafe path in update: ") + refused + u'\n'),
                 qPrintable(log));
    }
    QVERIFY(log.contains(QStringLiteral("Update failed.")));
    QVERIFY(!log.contains(QStringLiteral("VRX sucessful updated!")));

    // Only what the section may do happened: the new map and the new folder.
    QMap<QString, QByteArray> expected = before;
    expected.insert(
        QStringLiteral("new.map"),
        QCryptographicHash::hash("a map the section brings", QCryptographicHash::Sha256));
    expected.insert(QStringLiteral("done/"), "folder");
    QCOMPARE(TreeSnapshot(install.AppDir()), expected);
    QCOMPARE(IniFile(install.Path(QStringLiteral("basevrx/vrxsetup.ini")))
                 .ReadString(QStringLiteral("LAUNCHER"), QStringLiteral("PrimaryHost"), {}),
             server.Host());
}

void TestOwnNames::publisherRefusesWhatAFileSystemWouldFold_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow("launcher in capitals") << QStringLiteral("LAUNCHER.EXE");
    QTest::newRow("launcher with a trailing dot") << QStringLiteral("Launcher.exe.");
    QTest::newRow("settings in capitals") << QStringLiteral("BASEVRX/VRXSETUP.INI");
    QTest::newRow("hand-off script") << QStringLiteral("Update.Bat");
    QTest::newRow("staged launcher") << QStringLiteral("launcher.EXE_");
    QTest::newRow("hand-off record") << QStringLiteral("launcher.HandOff");
}

void TestOwnNames::publisherRefusesWhatAFileSystemWouldFold() {
    QFETCH(QString, name);
#ifdef Q_OS_WIN
    if (name.endsWith(u'.')) {
        QSKIP("Windows drops a trailing dot when it makes the file: it is Launcher.exe itself, "
              "which a release may bring");
    }
#endif
    QTemporaryDir work;
    const QString oldGame = work.filePath(QStringLiteral("old"));
    const QString newGame = work.filePath(QStringLiteral("new"));
    const QString server = work.filePath(QStringLiteral("server"));
    QVERIFY(QDir().mkpath(oldGame));
    WriteFile(newGame + u'/' + name, "planted");
    int code = -1;
    const QString key = work.filePath(QStringLiteral("publisher.key"));
    Publish({"keygen", key}, &code);
    QCOMPARE(code, 0);
    const QString output =
        Publish({"release", oldGame, newGame, "--into", server, "--key", key}, &code);
    QCOMPARE(code, 1);
    QVERIFY2(output.contains(name) && output.contains(QStringLiteral("the launcher's own file")),
             qPrintable(output));
    QVERIFY(!QFile::exists(server));
}

QTEST_GUILESS_MAIN(TestOwnNames)
#include "test_own_names.moc"
