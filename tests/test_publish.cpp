// The publisher tool as a publisher runs it: real game folders and server trees in temporary
// folders, the built tool as a process, and what it writes read back through the launcher's own
// manifest reader and signature check.
#include "core/BuildConfig.h"
#include "manifest/ManifestReader.h"
#include "support/PublishTool.h"
#include "support/Signing.h"
#include "support/TestFiles.h"
#include "trust/Signature.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace vrx;
using vrx::test::ReadFile;
using vrx::test::RunPublishTool;
using vrx::test::ToolRun;
using vrx::test::WriteFile;

namespace {

// "path=content" entries; a path ending in "/" is an empty folder.
void LayTree(const QString &root, const QStringList &entries) {
    QDir().mkpath(root);
    for (const QString &entry : entries) {
        const qsizetype equals = entry.indexOf(u'=');
        const QString path = entry.left(equals);
        if (path.endsWith(u'/')) {
            QDir().mkpath(root + u'/' + path);
        } else {
            WriteFile(root + u'/' + path, entry.mid(equals + 1).toUtf8());
        }
    }
}

// Every file below the folder, as "/"-separated relative paths.
QStringList FilesBelow(const QString &root) {
    QStringList files;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        files << QDir(root).relativeFilePath(it.next());
    }
    files.sort();
    return files;
}

QString Kind(ManifestAction::Kind kind) {
    using K = ManifestAction::Kind;
    const QHash<K, QString> names = {{K::File, "file"},     {K::Delete, "delete"},
                                     {K::Rename, "rename"}, {K::Crdir, "crdir"},
                                     {K::Rendir, "rendir"}, {K::Remdir, "remdir"}};
    return names.value(kind);
}

struct LastSection {
    QString LastVer;
    QString Expires;
    QString KeyId;
    QString Name;
    QString Ver;
    QList<ManifestAction> Actions;
};

// The manifest's last child as the launcher reads it, with lastver and the expiry.
LastSection ReadLastSection(const QByteArray &manifest) {
    CheckManifest(manifest);
    ManifestReader reader(manifest);
    LastSection last;
    last.Expires = reader.RootAttribute(QStringLiteral("expires"));
    last.KeyId = reader.RootAttribute(QStringLiteral("keyid"));
    bool lastVerSeen = false;
    while (reader.NextSection()) {
        last.Name = reader.SectionName();
        last.Ver = reader.SectionAttribute(QStringLiteral("ver"));
        last.Actions.clear();
        if (last.Name == QLatin1String("lastver") && !lastVerSeen) {
            lastVerSeen = true;
            last.LastVer = reader.SectionText();
            continue;
        }
        while (const auto action = reader.NextAction()) {
            last.Actions << *action;
        }
    }
    return last;
}

QString Sha256Hex(const QByteArray &data) {
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex());
}

const QStringList OldGame = {
    "Launcher.exe=launcher build 1",
    "same.txt=unchanged",
    "removed.txt=removed",
    "basevrx/vrxsetup.ini=[LAUNCHER]\r\nUpdate=33\r\n",
    "basevrx/changed.cfg=old config",
    "gone/a.txt=a",
    "gone/sub/b.txt=b",
};

const QStringList NewGame = {
    "Launcher.exe=launcher build 2",
    "same.txt=unchanged",
    "basevrx/vrxsetup.ini=[LAUNCHER]\r\nUpdate=33\r\n",
    "basevrx/changed.cfg=new config",
    "maps/arena/arena.map=map\r\n\x01 bytes",
    "maps/empty/=",
};

} // namespace

class TestPublish : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QVERIFY2(!qEnvironmentVariableIsEmpty("VRX_PUBLISH_EXE"), "VRX_PUBLISH_EXE is not set");
    }

    void init() {
        Dir.emplace();
        QVERIFY(Dir->isValid());
        Old = Dir->filePath(QStringLiteral("old"));
        New = Dir->filePath(QStringLiteral("new"));
        Server = Dir->filePath(QStringLiteral("server"));
        Update = Server + QStringLiteral("/files/update/");
        Manifest = Update + QStringLiteral("vrxupdate.xml");
        Key = Dir->filePath(QStringLiteral("publisher.key"));
        const ToolRun keygen = RunPublishTool({QStringLiteral("keygen"), Key});
        QCOMPARE(keygen.Code, 0);
        PublicKey = keygen.Out.trimmed();
    }

    void help_data() {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QStringList>("mentions");
        QTest::newRow("tool") << QString() << QStringList{"keygen", "sign",  "verify",    "release",
                                                          "seal",   "check", "--version", "keyid"};
        QTest::newRow("keygen") << "keygen" << QStringList{"SECRET_KEY_FILE", "public key"};
        QTest::newRow("sign") << "sign" << QStringList{"SECRET_KEY_FILE FILE", "FILE.sig"};
        QTest::newRow("verify") << "verify" << QStringList{"PUBLIC_KEY FILE", "signature ok"};
        QTest::newRow("release") << "release"
                                 << QStringList{"--into SERVER_TREE",
                                                "--key",
                                                "--ver N",
                                                "--expires DAYS",
                                                "remdir",
                                                "delete",
                                                "crdir",
                                                "sha256",
                                                "Launcher.exe.sig",
                                                "vrxupdate.xml.sig",
                                                "--new-key"};
        QTest::newRow("seal") << "seal"
                              << QStringList{
                                     "--key SECRET_KEY_FILE", "--expires DAYS",   "size", "sha256",
                                     "Launcher.exe.sig",      "vrxupdate.xml.sig"};
        QTest::newRow("check") << "check" << QStringList{"--key PUBLIC_KEY",
                                                         "problem: <where>: <what>",
                                                         "ok:",
                                                         "sha256",
                                                         "Launcher.exe",
                                                         "another key"};
    }

    void help() {
        QFETCH(QString, command);
        QFETCH(QStringList, mentions);
        const QStringList arguments =
            command.isEmpty() ? QStringList{"--help"} : QStringList{command, "--help"};
        const ToolRun run = RunPublishTool(arguments);
        QCOMPARE(run.Code, 0);
        QCOMPARE(run.Err, QString());
        QVERIFY2(run.Out.startsWith(QStringLiteral("usage: vrx-publish ") + command),
                 qPrintable(run.Out));
        for (const QString &mention : mentions) {
            QVERIFY2(run.Out.contains(mention), qPrintable(mention));
        }
    }

    void usageErrors_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("no command") << QStringList{};
        QTest::newRow("unknown command") << QStringList{"publish", "a"};
        QTest::newRow("release without --into") << QStringList{"release", "a", "b", "--key", "k"};
        QTest::newRow("release with an unknown option")
            << QStringList{"release", "a", "b", "--into", "s", "--key", "k", "--force"};
        QTest::newRow("release --ver not a number")
            << QStringList{"release", "a", "b", "--into", "s", "--key", "k", "--ver", "3x"};
        QTest::newRow("release --new-key with a value")
            << QStringList{"release", "a", "b", "--into", "s", "--key", "k", "--new-key=yes"};
        QTest::newRow("release --new-key twice") << QStringList{
            "release", "a", "b", "--into", "s", "--key", "k", "--new-key", "--new-key"};
        QTest::newRow("release --expires 0")
            << QStringList{"release", "a", "b", "--into", "s", "--key", "k", "--expires", "0"};
        QTest::newRow("check with two trees") << QStringList{"check", "a", "b"};
        QTest::newRow("check with a malformed key") << QStringList{"check", "a", "--key", "abc"};
        QTest::newRow("verify without its file") << QStringList{"verify", "key"};
    }

    void usageErrors() {
        QFETCH(QStringList, arguments);
        const ToolRun run = RunPublishTool(arguments);
        QCOMPARE(run.Code, 2);
        QVERIFY2(run.Err.contains(QStringLiteral("usage: vrx-publish")), qPrintable(run.Err));
        QCOMPARE(run.Out, QString());
    }

    // New file in a new nested folder, new empty folder, changed file, removed file, removed
    // folder with content, unchanged file, a new launcher build, the settings file left alone.
    void releaseWritesSectionAndServedFiles() {
        LayTree(Old, OldGame);
        LayTree(New, NewGame);
        const ToolRun run = Release({"--expires", "30"});
        QVERIFY2(run.Code == 0, qPrintable(run.Err));

        const LastSection last = ReadLastSection(ReadFile(Manifest));
        QCOMPARE(last.LastVer, QStringLiteral("34"));
        QCOMPARE(last.Name, QStringLiteral("files"));
        QCOMPARE(last.Ver, QStringLiteral("34"));
        QStringList actions;
        for (const ManifestAction &action : last.Actions) {
            actions << QStringList{Kind(action.Type), action.Dir, action.Url, action.Text}.join(
                u'|');
            if (action.Type == ManifestAction::Kind::File) {
                const QString path = QString(action.Dir).replace(u'\\', u'/') + action.Text;
                const QByteArray content = ReadFile(New + u'/' + path);
                QCOMPARE(action.SizeText, QString::number(content.size()));
                QCOMPARE(action.Sha256Text, Sha256Hex(content));
                QCOMPARE(ReadFile(Update + action.Url + action.Text), content);
            } else {
                QCOMPARE(action.SizeText, QString());
                QCOMPARE(action.Sha256Text, QString());
            }
        }
        const QStringList expected = {
            "remdir|||gone",
            "delete|||removed.txt",
            "crdir|||maps",
            "crdir|maps\\||arena",
            "crdir|maps\\||empty",
            "file||34/|Launcher.exe",
            "file|basevrx\\|34/basevrx/|changed.cfg",
            "file|maps\\arena\\|34/maps/arena/|arena.map",
        };
        QCOMPARE(actions, expected);

        const QDateTime expires = QDateTime::fromString(last.Expires, Qt::ISODate);
        QCOMPARE(expires.timeSpec(), Qt::UTC);
        const qint64 fromNow = QDateTime::currentDateTimeUtc().secsTo(expires);
        QVERIFY2(qAbs(fromNow - 30 * 86400) < 600, qPrintable(last.Expires));

        QCOMPARE(FilesBelow(Server),
                 (QStringList{"files/update/34/Launcher.exe", "files/update/34/Launcher.exe.sig",
                              "files/update/34/basevrx/changed.cfg",
                              "files/update/34/maps/arena/arena.map", "files/update/34/same.txt",
                              "files/update/34/vrxinventory.txt", "files/update/vrxupdate.xml",
                              "files/update/vrxupdate.xml.sig"}));
        const QString launcher = Update + QStringLiteral("34/Launcher.exe");
        QCOMPARE(vrx::test::Problem(
                     VerifyFileSignature(launcher, ReadFile(launcher + ".sig"), PublicKey)),
                 QString());
        QCOMPARE(vrx::test::Problem(
                     VerifyFileSignature(Manifest, ReadFile(Manifest + ".sig"), PublicKey)),
                 QString());

        QCOMPARE(last.KeyId, vrx::test::KeyIdOf(PublicKey.toLatin1()));
        QVERIFY2(run.Out.contains(QStringLiteral("signed with key ") + last.KeyId),
                 qPrintable(run.Out));

        const ToolRun check = RunPublishTool({"check", Server, "--key", PublicKey});
        QVERIFY2(check.Code == 0, qPrintable(check.Out + check.Err));
        QVERIFY2(check.Out.startsWith(QStringLiteral("ok: ")), qPrintable(check.Out));
        QCOMPARE(check.Out.count(u'\n'), 1);
        QVERIFY2(check.Out.contains(QStringLiteral("signatures verified under key ") + last.KeyId),
                 qPrintable(check.Out));
    }

    void version() {
        const ToolRun run = RunPublishTool({"--version"});
        QCOMPARE(run.Code, 0);
        QCOMPARE(run.Out.trimmed(),
                 QStringLiteral("vrx-publish ") + QLatin1String(vrx::build::LauncherVersion));
    }

    void appendKeepsHandWrittenText_data() {
        QTest::addColumn<QByteArray>("original");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QByteArray>("edited"); // "@EXPIRES@": the expiry release chose
        QTest::addColumn<QByteArray>("tail");   // what follows the new section
        QTest::addColumn<QByteArray>("sectionStart");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("encodedName");

        QTest::newRow("windows-1251, CRLF, tabs, expiry renewed")
            << QByteArray("<?xml version='1.0' encoding='windows-1251'?>\r\n"
                          "<!-- made by hand -->\r\n"
                          "<update expires=\"2099-01-01T00:00:00Z\" note='x'>\r\n"
                          "\t<lastver>35</lastver>\r\n"
                          "\t<files ver='35'>\r\n"
                          "\t\t<file dir='' url='35/'>\xea\xe0\xf0\xf2\xe0.txt</file>\r\n"
                          "\t</files>\r\n"
                          "\t<zelmod ver='2'><file dir='' url='z/'>w.dat</file></zelmod>\r\n"
                          "</update>\r\n"
                          "<!-- after -->\r\n")
            << QStringList{"--expires", "7"}
            << QByteArray("<?xml version='1.0' encoding='windows-1251'?>\r\n"
                          "<!-- made by hand -->\r\n"
                          "<update expires=\"@EXPIRES@\" note='x' keyid='@KEYID@'>\r\n"
                          "\t<lastver>36</lastver>\r\n"
                          "\t<files ver='35'>\r\n"
                          "\t\t<file dir='' url='35/'>\xea\xe0\xf0\xf2\xe0.txt</file>\r\n"
                          "\t</files>\r\n"
                          "\t<zelmod ver='2'><file dir='' url='z/'>w.dat</file></zelmod>\r\n"
                          "</update>\r\n"
                          "<!-- after -->\r\n")
            << QByteArray("</update>\r\n<!-- after -->\r\n")
            << QByteArray("\t<files ver='36'>\r\n\t\t<file dir='' url='36/' size='7' sha256='")
            << QStringLiteral("карта.map") << QByteArray("\xea\xe0\xf0\xf2\xe0.map");

        QTest::newRow("UTF-8 with byte-order mark, expiry added")
            << QByteArray("\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                          "<update>\n"
                          "    <lastver>7</lastver>\n"
                          "    <files ver=\"7\">\n"
                          "        <crdir dir=\"\">maps</crdir>\n"
                          "    </files>\n"
                          "</update>\n")
            << QStringList{"--expires", "1"}
            << QByteArray("\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                          "<update expires='@EXPIRES@' keyid='@KEYID@'>\n"
                          "    <lastver>8</lastver>\n"
                          "    <files ver=\"7\">\n"
                          "        <crdir dir=\"\">maps</crdir>\n"
                          "    </files>\n"
                          "</update>\n")
            << QByteArray("</update>\n")
            << QByteArray("    <files ver='8'>\n        <file dir='' url='8/' size='7' sha256='")
            << QStringLiteral("карта.map")
            << QByteArray("\xd0\xba\xd0\xb0\xd1\x80\xd1\x82\xd0\xb0.map");

        QTest::newRow("one line, number chosen, expiry of 30 days added")
            << QByteArray(
                   "<?xml version='1.0'?><update><lastver>5</lastver><files ver='5'/></update>")
            << QStringList{"--ver", "9"}
            << QByteArray("<?xml version='1.0'?><update expires='@EXPIRES@' "
                          "keyid='@KEYID@'><lastver>9</lastver><files ver='5'/></update>")
            << QByteArray("</update>")
            << QByteArray("\n  <files ver='9'>\n    <file dir='' url='9/' size='7' sha256='")
#ifdef Q_OS_WIN // no Windows file name holds "<" or ">"
            << QStringLiteral("it's & co.map") << QByteArray("it&apos;s &amp; co.map");
#else
            << QStringLiteral("it's & <b>.map") << QByteArray("it&apos;s &amp; &lt;b&gt;.map");
#endif
    }

    void appendKeepsHandWrittenText() {
        QFETCH(QByteArray, original);
        QFETCH(QStringList, arguments);
        QFETCH(QByteArray, edited);
        QFETCH(QByteArray, tail);
        QFETCH(QByteArray, sectionStart);
        QFETCH(QString, name);
        QFETCH(QByteArray, encodedName);
        LayTree(Old, {});
        LayTree(New, {name + QStringLiteral("=payload")});
        WriteFile(Manifest, original);
        const ToolRun run = Release(arguments);
        QVERIFY2(run.Code == 0, qPrintable(run.Err));

        const QByteArray after = ReadFile(Manifest);
        const LastSection last = ReadLastSection(after);
        edited.replace("@EXPIRES@", last.Expires.toLatin1());
        edited.replace("@KEYID@", vrx::test::KeyIdOf(PublicKey.toLatin1()).toLatin1());
        const QByteArray before = edited.chopped(tail.size());
        QVERIFY2(after.startsWith(before) && after.endsWith(tail), after.constData());
        QByteArray section = after.mid(before.size(), after.size() - edited.size());
        // The release's inventory is named on a line of its own just before the section.
        const QRegularExpression inventory(
            QStringLiteral("^(\\n?)[ \t]*<inventory ver='\\d+' size='\\d+' sha256='[0-9a-f]{64}' "
                           "url='\\d+/'>vrxinventory.txt</inventory>\\r?\\n"));
        const QRegularExpressionMatch named = inventory.match(QString::fromLatin1(section));
        QVERIFY2(named.hasMatch(), section.constData());
        section.remove(named.capturedLength(1), named.capturedLength() - named.capturedLength(1));
        QVERIFY2(section.startsWith(sectionStart), section.constData());
        QVERIFY2(section.contains('>' + encodedName + "</file>"), section.constData());
        // Every release dates the manifest: 30 days unless told otherwise.
        const qint64 days =
            arguments.contains(QStringLiteral("--expires")) ? arguments.last().toLongLong() : 30;
        const QDateTime expires = QDateTime::fromString(last.Expires, Qt::ISODate);
        QVERIFY(qAbs(QDateTime::currentDateTimeUtc().secsTo(expires) - days * 86400) < 600);

        QCOMPARE(last.Actions.size(), 1);
        QCOMPARE(last.Actions.first().Text, name);
        QCOMPARE(ReadFile(Update + last.Actions.first().Url + name), QByteArray("payload"));
        QCOMPARE(vrx::test::Problem(
                     VerifyFileSignature(Manifest, ReadFile(Manifest + ".sig"), PublicKey)),
                 QString());
    }

    void refusedReleaseWritesNothing_data() {
        QTest::addColumn<QStringList>("newGame");
        QTest::addColumn<QString>("link"); // a symbolic link to make in the new game
        QTest::addColumn<QByteArray>("manifest");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("reason");
        const QStringList base = {"Launcher.exe=1", "same.txt=s", "basevrx/vrxsetup.ini=[L]"};
        const QByteArray lastVer35 =
            "<?xml version='1.0'?>\n<update>\n  <lastver>35</lastver>\n</update>\n";
        QTest::newRow("symbolic link") << base << "maps/link.map" << QByteArray() << QStringList()
                                       << "new/maps/link.map is a symbolic link or special file";
        QTest::newRow("launcher removed")
            << QStringList{"same.txt=s", "basevrx/vrxsetup.ini=[L]"} << QString() << QByteArray()
            << QStringList() << "Launcher.exe is the launcher's own file";
        QTest::newRow("settings file changed")
            << QStringList{"Launcher.exe=1", "same.txt=s", "basevrx/vrxsetup.ini=[X]"} << QString()
            << QByteArray() << QStringList() << "basevrx/vrxsetup.ini is the launcher's own file";
        QTest::newRow("hand-off script added")
            << base + QStringList{"update.bat=x"} << QString() << QByteArray() << QStringList()
            << "update.bat is the launcher's own file";
        QTest::newRow("launcher in another letter case")
            << base + QStringList{"launcher.EXE=x"} << QString() << QByteArray() << QStringList()
            << "launcher.EXE is the launcher's own file";
        QTest::newRow("nothing changed")
            << base << QString() << QByteArray() << QStringList() << "nothing to release";
        QTest::newRow("number not above lastver")
            << base + QStringList{"new.txt=n"} << QString() << lastVer35
            << QStringList{"--ver", "35"} << "--ver 35 is not above 35";
        QTest::newRow("manifest without lastver")
            << base + QStringList{"new.txt=n"} << QString()
            << QByteArray("<update><files ver='3'/></update>") << QStringList() << "no lastver";
        QTest::newRow("name outside the manifest's encoding")
            << base + QStringList{"日本.map=n"} << QString()
            << QByteArray("<?xml version='1.0' "
                          "encoding='windows-1251'?><update><lastver>35</lastver></update>")
            << QStringList() << "日本.map cannot be written in windows-1251";
        QTest::newRow("backslash in a name")
            << base + QStringList{"a\\b.map=n"} << QString() << QByteArray() << QStringList()
            << "a\\b.map holds a backslash";
        QTest::newRow("launcher signature in the game folder")
            << QStringList{"Launcher.exe=2", "Launcher.exe.sig=x", "same.txt=s",
                           "basevrx/vrxsetup.ini=[L]"}
            << QString() << QByteArray() << QStringList()
            << "Launcher.exe.sig would take the place of the new launcher's signature";
        QTest::newRow("name an address would cut")
            << base + QStringList{"maps/a#b.map=n"} << QString() << QByteArray() << QStringList()
            << "maps/a#b.map cannot be fetched";
    }

    void refusedReleaseWritesNothing() {
        QFETCH(QStringList, newGame);
        QFETCH(QString, link);
        QFETCH(QByteArray, manifest);
        QFETCH(QStringList, arguments);
        QFETCH(QString, reason);
        LayTree(Old, {"Launcher.exe=1", "same.txt=s", "basevrx/vrxsetup.ini=[L]"});
        LayTree(New, newGame);
        // The row's tree as its names say, or a file system that cannot lay it out: one that
        // keeps one file for two spellings, or takes a backslash for a folder's end.
        const QStringList laid = FilesBelow(New);
        for (const QString &entry : newGame) {
            const QString name = entry.section(u'=', 0, 0);
            if (!name.endsWith(u'/') && !laid.contains(name)) {
                QSKIP(qPrintable(name + QStringLiteral(" cannot be laid out as a name of its own "
                                                       "on this file system")));
            }
        }
        if (!link.isEmpty()) {
            QDir().mkpath(QFileInfo(New + u'/' + link).absolutePath());
            VRX_LINK_OR_SKIP(New + QStringLiteral("/same.txt"), New + u'/' + link);
        }
        if (!manifest.isEmpty()) {
            WriteFile(Manifest, manifest);
        }
        const QStringList before = FilesBelow(Server);

        const ToolRun run = Release(arguments);
        QCOMPARE(run.Code, 1);
        QVERIFY2(run.Err.contains(reason), qPrintable(run.Err));
        QCOMPARE(FilesBelow(Server), before);
        QCOMPARE(ReadFile(Manifest), manifest);
        QCOMPARE(QDir(Update).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList());
    }

    void checkFlagsCorruptedTree_data() {
        QTest::addColumn<QString>("corruption");
        QTest::addColumn<QString>("problem");
        QTest::newRow("changed byte in a served file")
            << "flip"
            << "file maps\\arena\\arena.map: the server's copy does not match its sha256";
        QTest::newRow("missing served file")
            << "remove"
            << "file basevrx\\changed.cfg: files/update/34/basevrx/changed.cfg is missing";
        QTest::newRow("size lie")
            << "size"
            << "file maps\\arena\\arena.map: is 12 bytes on the server, 13 declared";
        QTest::newRow("manifest signed by another key")
            << "manifest signature"
            << "vrxupdate.xml.sig: signed by another key: the manifest names key @OTHER@, not "
               "key @PUBLISHER@ given with --key";
        QTest::newRow("manifest changed after it was signed")
            << "manifest changed"
            << "vrxupdate.xml.sig: signature mismatch: vrxupdate.xml changed after key "
               "@PUBLISHER@ signed it";
        QTest::newRow("manifest naming another key than the one that signed it")
            << "manifest names another key"
            << "vrxupdate.xml: names key @OTHER@ as its signer, but key @PUBLISHER@ signed it";
        QTest::newRow("manifest signature missing") << "no manifest signature"
                                                    << "vrxupdate.xml.sig: is missing";
        QTest::newRow("launcher signed by another key")
            << "launcher signature"
            << "file Launcher.exe: Launcher.exe.sig: signature mismatch";
        QTest::newRow("unsafe path") << "unsafe"
                                     << "delete ..\\x.txt: unsafe dir '..\\'";
        QTest::newRow("action on the launcher's own file")
            << "own"
            << "delete basevrx\\vrxsetup.ini: basevrx/vrxsetup.ini is the launcher's own file";
        QTest::newRow("expired") << "expired"
                                 << "vrxupdate.xml: expires '2001-01-01T00:00:00Z'";
    }

    void checkFlagsCorruptedTree() {
        QFETCH(QString, corruption);
        QFETCH(QString, problem);
        LayTree(Old, OldGame);
        LayTree(New, NewGame);
        QCOMPARE(Release({"--expires", "30"}).Code, 0);
        const QString otherKey = Dir->filePath(QStringLiteral("other.key"));
        const ToolRun otherKeygen = RunPublishTool({"keygen", otherKey});
        QCOMPARE(otherKeygen.Code, 0);
        problem.replace(QLatin1String("@OTHER@"),
                        vrx::test::KeyIdOf(otherKeygen.Out.trimmed().toLatin1()));
        problem.replace(QLatin1String("@PUBLISHER@"), vrx::test::KeyIdOf(PublicKey.toLatin1()));
        const QString map = Update + QStringLiteral("34/maps/arena/arena.map");
        if (corruption == QLatin1String("flip")) {
            QByteArray bytes = ReadFile(map);
            bytes[0] = bytes[0] ^ 1;
            WriteFile(map, bytes);
        } else if (corruption == QLatin1String("remove")) {
            QVERIFY(QFile::remove(Update + QStringLiteral("34/basevrx/changed.cfg")));
        } else if (corruption == QLatin1String("size")) {
            EditManifest("size='12'", "size='13'");
        } else if (corruption == QLatin1String("manifest signature")) {
            QCOMPARE(RunPublishTool({"sign", otherKey, Manifest, "--new-key"}).Code, 0);
        } else if (corruption == QLatin1String("manifest changed")) {
            WriteFile(Manifest, ReadFile(Manifest) + "<!-- edited -->\n");
        } else if (corruption == QLatin1String("manifest names another key")) {
            const QByteArray named = ReadLastSection(ReadFile(Manifest)).KeyId.toLatin1();
            EditManifest("keyid='" + named,
                         "keyid='" +
                             vrx::test::KeyIdOf(otherKeygen.Out.trimmed().toLatin1()).toLatin1());
        } else if (corruption == QLatin1String("no manifest signature")) {
            QVERIFY(QFile::remove(Manifest + ".sig"));
        } else if (corruption == QLatin1String("launcher signature")) {
            QCOMPARE(RunPublishTool({"sign", otherKey, Update + "34/Launcher.exe"}).Code, 0);
        } else if (corruption == QLatin1String("unsafe")) {
            EditManifest("<crdir", "<delete dir='..\\'>x.txt</delete><crdir");
        } else if (corruption == QLatin1String("own")) {
            EditManifest("<crdir", "<delete dir='basevrx\\'>vrxsetup.ini</delete><crdir");
        } else if (corruption == QLatin1String("expired")) {
            const QByteArray expires = ReadLastSection(ReadFile(Manifest)).Expires.toLatin1();
            EditManifest(expires, "2001-01-01T00:00:00Z");
        }

        const ToolRun check = RunPublishTool({"check", Server, "--key", PublicKey});
        QCOMPARE(check.Code, 1);
        const QStringList lines = check.ProblemLines();
        QVERIFY2(lines.size() == 1 && lines.first().contains(problem), qPrintable(check.Out));
        QVERIFY2(!check.Out.contains(QStringLiteral("ok:")), qPrintable(check.Out));
    }

    // A manifest written by hand: check reports each section naming a file without its facts,
    // seal adds them from the served files and signs, and the tree then checks clean under the
    // key. Nothing but the added attributes changes; a file missing on the server stops it all.
    void sealMovesHandWrittenManifestToSigning() {
        const QByteArray handWritten =
            "<?xml version='1.0'?>\r\n<update>\r\n  <lastver>35</lastver>\r\n"
            "  <files ver='34'>\r\n    <crdir dir=''>maps</crdir>\r\n"
            "    <file dir='maps\\' url='maps/'>a.map</file>\r\n"
            "    <file dir='' url=''>Launcher.exe</file>\r\n  </files>\r\n"
            "  <files ver='35'><file dir='maps\\' url='maps/' size='6'>b.map</file></files>\r\n"
            "  <zelmod ver='2'><file dir='' url='zel/'/></zelmod>\r\n</update>\r\n";
        WriteFile(Manifest, handWritten);
        WriteFile(Update + QStringLiteral("maps/a.map"), "arena map");
        WriteFile(Update + QStringLiteral("maps/b.map"), "bridge");
        WriteFile(Update + QStringLiteral("Launcher.exe"), "new launcher");

        const ToolRun before = RunPublishTool({"check", Server});
        QCOMPARE(before.Code, 1);
        const QStringList handLines =
            before.ProblemLines().filter(QStringLiteral("written by hand"));
        QVERIFY2(handLines.size() == 3 && handLines[0].startsWith("problem: files 34: ") &&
                     handLines[0].contains("2 file(s) without size and sha256") &&
                     handLines[1].startsWith("problem: files 35: ") &&
                     handLines[2].startsWith("problem: zelmod 2: "),
                 qPrintable(before.Out));

        // A file the manifest names but the server lacks: nothing is written.
        QVERIFY(QFile::rename(Update + QStringLiteral("maps/b.map"), Update + "b.tmp"));
        const ToolRun missing = RunPublishTool({"seal", Server, "--key", Key});
        QCOMPARE(missing.Code, 1);
        QVERIFY2(missing.Err.contains("files/update/maps/b.map is missing"),
                 qPrintable(missing.Err));
        QCOMPARE(ReadFile(Manifest), handWritten);
        QVERIFY(!QFile::exists(Manifest + ".sig"));
        QVERIFY(QFile::rename(Update + "b.tmp", Update + QStringLiteral("maps/b.map")));

        // The empty zelmod file names nothing: give it a name the server has.
        WriteFile(Manifest, QByteArray(handWritten)
                                .replace("<file dir='' url='zel/'/>",
                                         "<file dir='' url='zel/'>w.dat</file>"));
        WriteFile(Update + QStringLiteral("zel/w.dat"), "weapons");
        const QByteArray edited = ReadFile(Manifest);
        const ToolRun seal = RunPublishTool({"seal", Server, "--key", Key, "--expires", "30"});
        QVERIFY2(seal.Code == 0, qPrintable(seal.Err));
        const ToolRun after = RunPublishTool({"check", Server, "--key", PublicKey});
        QVERIFY2(after.Code == 0, qPrintable(after.Out + after.Err));

        const QByteArray sealed = ReadFile(Manifest);
        QString text = QString::fromLatin1(sealed);
        text.remove(QRegularExpression(QStringLiteral(" sha256='[0-9a-f]{64}'")));
        text.remove(QRegularExpression(QStringLiteral(" expires='[^']*'")));
        text.remove(QStringLiteral(" keyid='") + vrx::test::KeyIdOf(PublicKey.toLatin1()) + u'\'');
        text.remove(QStringLiteral(" size='9'")).remove(QStringLiteral(" size='12'"));
        text.remove(QStringLiteral(" size='7'"));
        QCOMPARE(text.toLatin1(), edited);
        ManifestReader reader(sealed);
        int files = 0;
        while (reader.NextSection()) {
            while (const std::optional<ManifestAction> action = reader.NextAction()) {
                if (action->Type != ManifestAction::Kind::File) {
                    continue;
                }
                const QByteArray served = ReadFile(Update + action->Url + action->Text);
                QVERIFY(action->HasAllFacts());
                QCOMPARE(action->Facts->Size, served.size());
                QCOMPARE(action->Facts->Sha256,
                         QCryptographicHash::hash(served, QCryptographicHash::Sha256));
                ++files;
            }
        }
        QCOMPARE(files, 4);
        QCOMPARE(vrx::test::Problem(VerifyFileSignature(
                     Update + QStringLiteral("Launcher.exe"),
                     ReadFile(Update + QStringLiteral("Launcher.exe.sig")), PublicKey)),
                 QString());
    }

    // Launchers trust the one key they were shipped with. Every command that signs a manifest
    // keeps to the key that signed the tree before, told by the key the manifest names or, for
    // a manifest signed before manifests named one, by its signature; --new-key changes it.
    void signingKeepsTheTreesKey_data() {
        QTest::addColumn<QString>("command"); // release, sign, renew or seal
        QTest::addColumn<QString>("tree");    // named: made by release; legacy: signed, but
                                              // naming no key; unsigned: no signature at all
        QTest::addColumn<bool>("otherKey");   // signed with another key than the tree's
        QTest::addColumn<bool>("newKey");     // --new-key given
        QTest::addColumn<QString>("refusal"); // empty: signed
        const QString named = "vrxupdate.xml was signed with key @PUBLISHER@, and @KEYFILE@ "
                              "holds key @OTHER@: launchers that trust key @PUBLISHER@ would "
                              "refuse every update it signs. Sign with the tree's own key, or "
                              "pass --new-key if the launchers you ship now trust key @OTHER@; "
                              "nothing was written";
        for (const char *command : {"release", "sign", "renew", "seal"}) {
            QTest::addRow("%s with another key: refused", command)
                << command << "named" << true << false << named;
            QTest::addRow("%s with the tree's key", command)
                << command << "named" << false << false << QString();
        }
        QTest::newRow("renew with another key, told the key changes")
            << "renew"
            << "named" << true << true << QString();
        QTest::newRow("release with another key, told the key changes")
            << "release"
            << "named" << true << true << QString();
        QTest::newRow("release with another key into a tree that names none: refused")
            << "release"
            << "legacy" << true << false
            << "vrxupdate.xml.sig does not verify under key @OTHER@ of @KEYFILE@ (signature "
               "mismatch): the tree was signed with another key, or vrxupdate.xml changed after "
               "it was signed. Sign with the tree's own key, or pass --new-key";
        QTest::newRow("seal with another key into a tree that names none: refused")
            << "seal"
            << "legacy" << true << false << "does not verify under key @OTHER@";
        QTest::newRow("release with the key of a tree that names none")
            << "release"
            << "legacy" << false << false << QString();
        QTest::newRow("sign with another key a manifest nobody signed")
            << "sign"
            << "unsigned" << true << false << QString();
    }

    void signingKeepsTheTreesKey() {
        QFETCH(QString, command);
        QFETCH(QString, tree);
        QFETCH(bool, otherKey);
        QFETCH(bool, newKey);
        QFETCH(QString, refusal);
        LayTree(Old, OldGame);
        LayTree(New, NewGame);
        QCOMPARE(Release({}).Code, 0);
        if (tree != QLatin1String("named")) {
            // As a tree signed before manifests named their key, or a manifest never signed.
            const QByteArray keyId = ReadLastSection(ReadFile(Manifest)).KeyId.toLatin1();
            WriteFile(Manifest, ReadFile(Manifest).replace(" keyid='" + keyId + "'", ""));
            QVERIFY(ReadLastSection(ReadFile(Manifest)).KeyId.isEmpty());
            WriteFile(Manifest + ".sig",
                      vrx::test::SignBytes(ReadFile(Manifest), ReadFile(Key).trimmed()) + '\n');
            if (tree == QLatin1String("unsigned")) {
                QVERIFY(QFile::remove(Manifest + ".sig"));
            }
        }
        const QString otherKeyFile = Dir->filePath(QStringLiteral("other.key"));
        const ToolRun otherKeygen = RunPublishTool({"keygen", otherKeyFile});
        QCOMPARE(otherKeygen.Code, 0);
        const QString otherPublic = otherKeygen.Out.trimmed();
        const QString keyFile = otherKey ? otherKeyFile : Key;
        const QString signingPublic = otherKey ? otherPublic : PublicKey;
        const QString newer = Dir->filePath(QStringLiteral("newer"));
        LayTree(newer, NewGame + QStringList{"maps/bridge.map=bridge"});

        QStringList arguments;
        if (command == QLatin1String("release")) {
            arguments = {"release", New, newer, "--into", Server, "--key", keyFile};
        } else if (command == QLatin1String("sign")) {
            arguments = {"sign", keyFile, Manifest};
        } else {
            arguments = {command, Server, "--key", keyFile};
        }
        if (newKey) {
            arguments << QStringLiteral("--new-key");
        }
        const QMap<QString, QByteArray> before = ServerFiles();
        const ToolRun run = RunPublishTool(arguments);

        if (!refusal.isEmpty()) {
            refusal.replace(QLatin1String("@PUBLISHER@"), vrx::test::KeyIdOf(PublicKey.toLatin1()))
                .replace(QLatin1String("@OTHER@"), vrx::test::KeyIdOf(otherPublic.toLatin1()))
                .replace(QLatin1String("@KEYFILE@"), keyFile);
            QCOMPARE(run.Code, 1);
            QVERIFY2(run.Err.contains(refusal), qPrintable(run.Err));
            QCOMPARE(ServerFiles(), before);
            return;
        }
        QVERIFY2(run.Code == 0, qPrintable(run.Err));
        const QString signingId = vrx::test::KeyIdOf(signingPublic.toLatin1());
        QCOMPARE(ReadLastSection(ReadFile(Manifest)).KeyId, signingId);
        QVERIFY2(run.Out.contains(QStringLiteral("signed with key ") + signingId),
                 qPrintable(run.Out));
        QCOMPARE(run.Out.contains(QStringLiteral("the signing key changes")), newKey);
        // The launcher builds published before stay signed with the key they were signed with.
        QCOMPARE(vrx::test::Problem(
                     VerifyFileSignature(Manifest, ReadFile(Manifest + ".sig"), signingPublic)),
                 QString());
    }

    // What a publisher sees who signed a release with the wrong key after all: check names the
    // key without being given one, and tells the wrong key from a changed manifest with one.
    void checkNamesTheSigningKey() {
        LayTree(Old, OldGame);
        LayTree(New, NewGame);
        QCOMPARE(Release({}).Code, 0);
        const QString id = vrx::test::KeyIdOf(PublicKey.toLatin1());
        const ToolRun unverified = RunPublishTool({"check", Server});
        QVERIFY2(unverified.Code == 0, qPrintable(unverified.Out + unverified.Err));
        QVERIFY2(unverified.Out.contains(QStringLiteral("signed with key ") + id +
                                         QStringLiteral(" as the manifest says (not verified: "
                                                        "no --key)")),
                 qPrintable(unverified.Out));

        const QString otherKeyFile = Dir->filePath(QStringLiteral("other.key"));
        const ToolRun otherKeygen = RunPublishTool({"keygen", otherKeyFile});
        QCOMPARE(otherKeygen.Code, 0);
        const QString otherId = vrx::test::KeyIdOf(otherKeygen.Out.trimmed().toLatin1());
        QCOMPARE(RunPublishTool({"renew", Server, "--key", otherKeyFile, "--new-key"}).Code, 0);
        const ToolRun named = RunPublishTool({"check", Server});
        QVERIFY2(named.Code == 0 &&
                     named.Out.contains(QStringLiteral("signed with key ") + otherId),
                 qPrintable(named.Out));
        const ToolRun wrong = RunPublishTool({"check", Server, "--key", PublicKey});
        QCOMPARE(wrong.Code, 1);
        QCOMPARE(wrong.ProblemLines(),
                 QStringList{QStringLiteral("problem: vrxupdate.xml.sig: signed by another key: "
                                            "the manifest names key %1, not key %2 given with "
                                            "--key")
                                 .arg(otherId, id)});

        // A manifest that names no key cannot tell the two apart, and says so.
        WriteFile(Manifest, ReadFile(Manifest).replace(" keyid='" + otherId.toLatin1() + "'", ""));
        WriteFile(Manifest + ".sig",
                  vrx::test::SignBytes(ReadFile(Manifest), ReadFile(otherKeyFile).trimmed()) +
                      '\n');
        const ToolRun unnamed = RunPublishTool({"check", Server});
        QVERIFY2(unnamed.Code == 0 &&
                     unnamed.Out.contains(QStringLiteral("the manifest names no signing key")),
                 qPrintable(unnamed.Out));
        const ToolRun either = RunPublishTool({"check", Server, "--key", PublicKey});
        QCOMPARE(
            either.ProblemLines(),
            QStringList{QStringLiteral("problem: vrxupdate.xml.sig: signature mismatch: signed "
                                       "with another key, or vrxupdate.xml changed after it "
                                       "was signed (the manifest names no key)")});
    }

private:
    // Every file of the server tree with its bytes.
    QMap<QString, QByteArray> ServerFiles() const {
        QMap<QString, QByteArray> files;
        for (const QString &path : FilesBelow(Server)) {
            files.insert(path, ReadFile(Server + u'/' + path));
        }
        return files;
    }

    ToolRun Release(const QStringList &options) {
        return RunPublishTool(QStringList{"release", Old, New, "--into", Server, "--key", Key} +
                              options);
    }

    // Changes the manifest by hand and signs its bytes as they are (the tool's sign would give
    // it a new expiry date, and an edited expiry must stay as edited).
    void EditManifest(const QByteArray &from, const QByteArray &to) {
        QByteArray bytes = ReadFile(Manifest);
        const qsizetype at = bytes.indexOf(from);
        QVERIFY(at >= 0);
        WriteFile(Manifest, bytes.replace(at, from.size(), to));
        WriteFile(Manifest + ".sig",
                  vrx::test::SignBytes(ReadFile(Manifest), ReadFile(Key).trimmed()) + '\n');
    }

    std::optional<QTemporaryDir> Dir;
    QString Old;
    QString New;
    QString Server;
    QString Update;
    QString Manifest;
    QString Key;
    QString PublicKey;
};

QTEST_GUILESS_MAIN(TestPublish)
#include "test_publish.moc"
