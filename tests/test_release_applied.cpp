// What the publisher's tool releases is what the launcher installs: a release made from two
// game folders, signed, served by a stock web server and applied by the built launcher under
// the publisher's key leaves the installation equal to the new folder, byte for byte.
#include "settings/IniFile.h"
#include "support/LauncherProcess.h"
#include "support/PythonHttpServer.h"
#include "support/TestFiles.h"
#include "support/TestHttpServer.h"
#include "support/TreeSnapshot.h"

#include <QDirIterator>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

using namespace vrx;
using namespace vrx::test;

namespace {

// The tree below root, apart from what the launcher keeps for itself (its own executable and
// settings file) and what the stand-in game notes.
QMap<QString, QByteArray> Tree(const QString &root) {
    QMap<QString, QByteArray> tree = TreeSnapshot(root);
    for (const char *own : {"Launcher.exe", "basevrx/vrxsetup.ini", "VRX.exe.started"}) {
        tree.remove(QLatin1String(own));
    }
    return tree;
}

QString Publish(const QStringList &arguments, int *exitCode = nullptr) {
    QProcess tool;
    tool.setProcessChannelMode(QProcess::MergedChannels);
    tool.start(qEnvironmentVariable("VRX_PUBLISH_EXE"), arguments);
    tool.waitForFinished(60000);
    if (exitCode) {
        *exitCode = tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1;
    }
    return QString::fromLocal8Bit(tool.readAll()).trimmed();
}

void CopyTree(const QString &from, const QString &to) {
    QDirIterator it(from, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    QDir().mkpath(to);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString target = to + path.mid(from.size());
        if (it.fileInfo().isDir()) {
            QDir().mkpath(target);
        } else {
            QFile::copy(path, target);
        }
    }
}

#ifdef Q_OS_WIN
// Every file of the server tree at its URL, each path segment percent-encoded as launchers
// send it.
void ServeTree(TestHttpServer &web, const QString &root) {
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QByteArray target;
        for (const QString &segment : path.mid(root.size() + 1).split(u'/')) {
            target += '/' + QUrl::toPercentEncoding(segment);
        }
        web.ServeFile(QString::fromLatin1(target), path);
    }
}
#endif

void LayGame(const QString &root, const QMap<QString, QByteArray> &files) {
    for (auto it = files.begin(); it != files.end(); ++it) {
        WriteFile(root + u'/' + it.key(), it.value());
    }
}

} // namespace

class TestReleaseApplied : public QObject {
    Q_OBJECT

private slots:
    void installationEqualsTheNewGame() {
        QTemporaryDir work;
        const QString oldGame = work.filePath(QStringLiteral("old"));
        const QString newGame = work.filePath(QStringLiteral("new"));
        const QString server = work.filePath(QStringLiteral("server"));
        // Configuration files the launcher's fix-ups have nothing to correct in.
        const QMap<QString, QByteArray> common = {
            {"basevrx/vrxconfig.cfg", "name player17\r\n"},
            {"basevrx/autoexec.cfg", "exec vrxconfig.cfg\r\naaa\r\n"},
            {"basevrx/vrxsetup.ini", "[LAUNCHER]\r\n"},
            {"Mods/Zelkora/Mod.nfo", "[MOD_INFO]\r\nname=Zelkora\r\n"},
            {"maps/kept.map", "unchanged map"},
        };
        // An archive with a few edits: the release also publishes a patch for it beside the
        // full file, which every launcher can do without.
        QByteArray archive(256 * 1024, Qt::Uninitialized);
        for (qsizetype i = 0; i < archive.size(); ++i) {
            archive[i] = char((i * 7919 + i / 251) & 0xff);
        }
        LayGame(oldGame, {{"maps/big.pak", archive}});
        for (qsizetype at = 1000; at < archive.size(); at += 40000) {
            archive.replace(at, 8, "EDITED!!");
        }
        LayGame(newGame, {{"maps/big.pak", archive}});
        LayGame(oldGame, common);
        LayGame(oldGame, {{"VRX.exe", "#!/bin/sh\necho 0.77\n"},
                          {"maps/old.map", "a map that goes"},
                          {"docs/readme.txt", "old notes"},
                          {"docs/en/intro.txt", "old intro"}});
        LayGame(newGame, common);
        LayGame(newGame, {{"VRX.exe", "#!/bin/sh\necho 0.78, a longer one\n"},
                          {"maps/arena/arena.map", "a new map in a new folder"},
                          {"textures/wall.tga", QByteArray(70 * 1024, 't')},
                          {"Карта.bsp", "a name beyond ASCII"}});
        QVERIFY(QDir().mkpath(newGame + QStringLiteral("/empty folder")));

        int code = -1;
        const QString key = work.filePath(QStringLiteral("publisher.key"));
        const QString publicKey = Publish({"keygen", key}, &code);
        QCOMPARE(code, 0);
        const QString released = Publish(
            {"release", oldGame, newGame, "--into", server, "--key", key, "--expires", "7"}, &code);
        QVERIFY2(code == 0, qPrintable(released));
        QVERIFY2(released.contains(QStringLiteral("patch 1")), qPrintable(released));
        const QString checked = Publish({"check", server, "--key", publicKey}, &code);
        QVERIFY2(code == 0, qPrintable(checked));

#ifdef Q_OS_WIN
        // Under Wine a test cannot start python on the Linux side (the end-to-end runs meet
        // python's server there); the scripted loopback server serves the same tree.
        TestHttpServer web;
        ServeTree(web, server);
#else
        PythonHttpServer web;
        if (!web.Start(server)) {
            QSKIP(qPrintable(web.Error()));
        }
#endif
        const QString install = work.filePath(QStringLiteral("install"));
        CopyTree(oldGame, install);
        QVERIFY(QFile::setPermissions(install + QStringLiteral("/VRX.exe"),
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        WriteFile(install + QStringLiteral("/basevrx/vrxsetup.ini"),
                  QStringLiteral("[LAUNCHER]\r\nPrimaryHost=%1\r\nUpdateKey=%2\r\n")
                      .arg(web.Host(), publicKey)
                      .toUtf8());
        LauncherProcess launcher(install + u'/');
        QVERIFY(launcher.Install());

        QVERIFY(launcher.Start());
        QVERIFY2(launcher.WaitForOutput("VRX sucessful updated!"), launcher.Output().constData());
        QTRY_COMPARE_WITH_TIMEOUT(
            IniFile(install + QStringLiteral("/basevrx/vrxsetup.ini"))
                .ReadInteger(QStringLiteral("LAUNCHER"), QStringLiteral("Update"), 0),
            34, 30000);
        launcher.Kill();

        QCOMPARE(Tree(install), Tree(newGame));
    }
};

QTEST_GUILESS_MAIN(TestReleaseApplied)
#include "test_release_applied.moc"
