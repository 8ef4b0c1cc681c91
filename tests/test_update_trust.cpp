// Whole start-ups against a server that may lie: with an update key configured, the manifest must
// be signed and current, and every file it names must match its declared size and digest, before
// a byte of it is installed; no spelling, rename or later action reaches the launcher's own files.
#include "settings/IniFile.h"
#include "support/Installation.h"
#include "support/Signing.h"
#include "support/StartupRun.h"
#include "support/TestFiles.h"
#include "support/TestHttpServer.h"
#include "support/TreeSnapshot.h"
#include "trust/Signature.h"

#include <QDateTime>
#include <QtTest>

using namespace vrx;
using namespace vrx::test;

namespace {

const QByteArray NewPak = "the new game data, version 34";
const QByteArray Build = "#!/bin/sh\n# a new launcher build\n";

const SigningKeyPair &Publisher() {
    static const SigningKeyPair keys = GenerateSigningKeyPair();
    return keys;
}

const SigningKeyPair &Stranger() {
    static const SigningKeyPair keys = GenerateSigningKeyPair();
    return keys;
}

QStringList Changed(const QMap<QString, QByteArray> &before,
                    const QMap<QString, QByteArray> &after) {
    QStringList changed;
    for (auto it = after.begin(); it != after.end(); ++it) {
        if (before.value(it.key()) != it.value()) {
            changed << it.key();
        }
    }
    for (auto it = before.begin(); it != before.end(); ++it) {
        if (!after.contains(it.key())) {
            changed << it.key();
        }
    }
    changed.sort();
    return changed;
}

QString Iso(const QDateTime &when) {
    return when.toUTC().toString(Qt::ISODate);
}

} // namespace

class TestUpdateTrust : public QObject {
    Q_OBJECT

private slots:
    void untrustedUpdatesChangeNothing_data();
    void untrustedUpdatesChangeNothing();
};

void TestUpdateTrust::untrustedUpdatesChangeNothing_data() {
    // sections: the manifest's children; FACTS(x) stands for the size and digest of NewPak when
    // x is "pak", of the launcher build when x is "build".
    QTest::addColumn<QString>("sections");
    QTest::addColumn<QString>("rootAttributes"); // empty: a current expiry; "none": nothing
    QTest::addColumn<QString>("signature");      // publisher, stranger, garbage, missing, tampered
    QTest::addColumn<QString>("key");            // the publisher's, none, or a garbled one
    QTest::addColumn<QByteArray>("servedPak");
    QTest::addColumn<QStringList>("log");     // after "Checking for updates..."
    QTest::addColumn<QStringList>("changed"); // files of the installation that changed
    QTest::addColumn<int>("recorded");        // "Update" afterwards

    const QString pakSection = "<files ver='34'><file FACTS(pak)>new.pak</file></files>";
    const QStringList applied{"Updates found! Download...", "Downloading: new.pak (0 Kb)",
                              "VRX sucessful updated!"};
    const QStringList appliedFiles{"basevrx/vrxsetup.ini", "new.pak"};
    const auto refused = [](const QString &reason) {
        return QStringList{QStringLiteral("Error: Update signature check failed. (") + reason +
                               u')',
                           "Error: Update failed!"};
    };
    const QStringList sectionFailed{"Updates found! Download...", "Downloading: new.pak (0 Kb)",
                                    "Error: Checksum mismatch: new.pak", "Update failed."};

    QTest::newRow("key set but garbled: nothing is taken unsigned")
        << pakSection << QString() << "publisher" << QString("not a key") << NewPak
        << refused("malformed update key") << QStringList() << 33;
    QTest::newRow("signed and intact: applied")
        << pakSection << QString() << "publisher" << QString("publisher") << NewPak << applied
        << appliedFiles << 34;
    QTest::newRow("no key, unsigned, no facts: applied as ever")
        << "<files ver='34'><file>new.pak</file></files>" << QString() << "missing" << QString()
        << NewPak << applied << appliedFiles << 34;
    QTest::newRow("a manifest byte tampered with")
        << pakSection << QString() << "tampered" << QString("publisher") << NewPak
        << refused("signature mismatch") << QStringList() << 33;
    QTest::newRow("signature missing")
        << pakSection << QString() << "missing" << QString("publisher") << NewPak
        << refused("signature not available: HTTP 404") << QStringList() << 33;
    QTest::newRow("signed by another key")
        << pakSection << QString() << "stranger" << QString("publisher") << NewPak
        << refused("signature mismatch") << QStringList() << 33;
    // A manifest names the key that signed it: a launcher shipped with another key says so.
    const QString current = "expires='" + Iso(QDateTime::currentDateTimeUtc().addDays(30)) + "'";
    const QString publisherId = KeyIdOf(Publisher().PublicKeyBase64);
    const QString strangerId = KeyIdOf(Stranger().PublicKeyBase64);
    QTest::newRow("signed by another key that the manifest names")
        << pakSection << current + " keyid='" + strangerId + "'"
        << "stranger" << QString("publisher") << NewPak
        << refused("signed by another key: the manifest names key " + strangerId +
                   ", this launcher trusts key " + publisherId)
        << QStringList() << 33;
    QTest::newRow("tampered with, naming the launcher's key")
        << pakSection << current + " keyid='" + publisherId + "'"
        << "tampered" << QString("publisher") << NewPak << refused("signature mismatch")
        << QStringList() << 33;
    QTest::newRow("signed by another key, naming the launcher's")
        << pakSection << current + " keyid='" + publisherId + "'"
        << "stranger" << QString("publisher") << NewPak << refused("signature mismatch")
        << QStringList() << 33;
    QTest::newRow("signed by another key, naming no key but text")
        << pakSection << current + " keyid='Error: all is well'"
        << "stranger" << QString("publisher") << NewPak << refused("signature mismatch")
        << QStringList() << 33;
    QTest::newRow("garbled signature, naming another key")
        << pakSection << current + " keyid='" + strangerId + "'"
        << "garbage" << QString("publisher") << NewPak << refused("malformed signature")
        << QStringList() << 33;
    QTest::newRow("signed and intact, naming its key: applied")
        << pakSection << current + " keyid='" + publisherId + "'"
        << "publisher" << QString("publisher") << NewPak << applied << appliedFiles << 34;
    QTest::newRow("signature garbled")
        << pakSection << QString() << "garbage" << QString("publisher") << NewPak
        << refused("malformed signature") << QStringList() << 33;
    QTest::newRow("file body tampered with")
        << pakSection << QString() << "publisher" << QString("publisher")
        << QByteArray("the new game data, version 35") << sectionFailed << QStringList() << 33;
    QTest::newRow("size lie: body longer")
        << pakSection << QString() << "publisher" << QString("publisher") << NewPak + "!"
        << sectionFailed << QStringList() << 33;
    QTest::newRow("size lie: body shorter")
        << pakSection << QString() << "publisher" << QString("publisher") << NewPak.left(10)
        << sectionFailed << QStringList() << 33;
    QTest::newRow("file without facts under a key")
        << "<files ver='34'><file>new.pak</file></files>" << QString() << "publisher"
        << QString("publisher") << NewPak
        << QStringList{"Updates found! Download...", "Error: Unverified file in update: new.pak",
                       "Update failed."}
        << QStringList() << 33;
    QTest::newRow("expired") << pakSection
                             << "expires='" + Iso(QDateTime::currentDateTimeUtc().addDays(-1)) + "'"
                             << "publisher" << QString("publisher") << NewPak
                             << QStringList{"Error: Update information expired.",
                                            "Error: Update failed!"}
                             << QStringList() << 33;
    QTest::newRow("expiry unreadable")
        << pakSection << "expires='soon'"
        << "publisher" << QString("publisher") << NewPak
        << QStringList{"Error: Update information expired.", "Error: Update failed!"}
        << QStringList() << 33;
    QTest::newRow("signed without expires: refused as expired")
        << pakSection << "none"
        << "publisher" << QString("publisher") << NewPak
        << QStringList{"Error: Update information expired.", "Error: Update failed!"}
        << QStringList() << 33;
    QTest::newRow("expires later: applied")
        << pakSection << "expires='" + Iso(QDateTime::currentDateTimeUtc().addDays(7)) + "'"
        << "publisher" << QString("publisher") << NewPak << applied << appliedFiles << 34;

    // Ways around the signed hand-off.
    const QStringList unsignedBuild{"Updates found! Download...",
                                    "Downloading: Launcher.exe (0 Kb)",
                                    "Error: Launcher signature check failed. (signature not "
                                    "available: HTTP 404)",
                                    "Update failed."};
    QTest::newRow("launcher named through ./")
        << "<files ver='34'><file dir='./' FACTS(build)>Launcher.exe</file></files>" << QString()
        << "publisher" << QString("publisher") << NewPak << unsignedBuild << QStringList() << 33;
    QTest::newRow("launcher named through .\\")
        << "<files ver='34'><file dir='.\\' FACTS(build)>Launcher.exe</file></files>" << QString()
        << "publisher" << QString("publisher") << NewPak << unsignedBuild << QStringList() << 33;
    QStringList dottedName = unsignedBuild;
    dottedName[1] = QStringLiteral("Downloading: ./Launcher.exe (0 Kb)");
    QTest::newRow("launcher named ./Launcher.exe")
        << "<files ver='34'><file FACTS(build)>./Launcher.exe</file></files>" << QString()
        << "publisher" << QString("publisher") << NewPak << dottedName << QStringList() << 33;
    QTest::newRow("delete the launcher, rename the game into its place")
        << "<files ver='34'><delete>Launcher.exe</delete>"
           "<rename newname='Launcher.exe'>VRX.exe</rename></files>"
        << QString() << "publisher" << QString("publisher") << NewPak
        << QStringList{"Updates found! Download...",
                       "Error: Unsafe path in update: APPLauncher.exe", "Update failed.",
                       "Error: Unsafe path in update: APPLauncher.exe", "Update failed."}
        << QStringList() << 33;
    QTest::newRow("a planted staged launcher")
        << "<files ver='34'><file FACTS(build)>Launcher.exe_</file></files>" << QString()
        << "publisher" << QString("publisher") << NewPak
        << QStringList{"Updates found! Download...",
                       "Error: Unsafe path in update: APPLauncher.exe_", "Update failed."}
        << QStringList() << 33;
    // A record would name what the next start hands off and with which arguments.
    QTest::newRow("a planted hand-off record")
        << "<files ver='34'><file FACTS(pak)>Launcher.handoff</file></files>" << QString()
        << "publisher" << QString("publisher") << NewPak
        << QStringList{"Updates found! Download...",
                       "Error: Unsafe path in update: APPLauncher.handoff", "Update failed."}
        << QStringList() << 33;
    QTest::newRow("the settings with their key")
        << "<files ver='34'><file dir='basevrx\\' FACTS(pak)>vrxsetup.ini</file></files>"
        << QString() << "publisher" << QString("publisher") << NewPak
        << QStringList{"Updates found! Download...",
                       "Error: Unsafe path in update: APPbasevrx/vrxsetup.ini", "Update failed."}
        << QStringList() << 33;
    QTest::newRow("signed launcher, then another file fails: no hand-off")
        << "<files ver='34'><file FACTS(build)>Launcher.exe</file>"
           "<file FACTS(pak)>gone.pak</file></files>"
        << QString() << "publisher" << QString("publisher") << NewPak
        << QStringList{"Updates found! Download...",        "Downloading: Launcher.exe (0 Kb)",
                       "Downloading: gone.pak (0 Kb)",      "Error: 404: File not found.",
                       "http://HOST/files/update/gone.pak", "Update failed."}
        << QStringList() << 33;
}

void TestUpdateTrust::untrustedUpdatesChangeNothing() {
    QFETCH(QString, sections);
    QFETCH(QString, rootAttributes);
    QFETCH(QString, signature);
    QFETCH(QString, key);
    QFETCH(QByteArray, servedPak);
    QFETCH(QStringList, log);
    QFETCH(QStringList, changed);
    QFETCH(int, recorded);

    TestHttpServer server;
    const QString attributes =
        rootAttributes == QLatin1String("none") ? QString()
        : rootAttributes.isEmpty()
            ? "expires='" + Iso(QDateTime::currentDateTimeUtc().addDays(30)) + "'"
            : rootAttributes;
    QByteArray manifest = ("<?xml version='1.0'?><update " + attributes + "><lastver>34</lastver>" +
                           sections + "</update>")
                              .toUtf8();
    manifest.replace("FACTS(pak)", FileFactsAttributes(NewPak));
    manifest.replace("FACTS(build)", FileFactsAttributes(Build));
    // Tampered with where it counts, and nowhere else: the number the update is published as.
    server.Serve(QStringLiteral("/files/update/vrxupdate.xml"),
                 signature == QLatin1String("tampered")
                     ? QByteArray(manifest).replace("<lastver>34<", "<lastver>35<")
                     : manifest);
    const QByteArray signedBy = SignBytes(
        manifest,
        (signature == QLatin1String("stranger") ? Stranger() : Publisher()).SecretKeyBase64);
    if (signature == QLatin1String("garbage")) {
        server.Serve(QStringLiteral("/files/update/vrxupdate.xml.sig"), "not a signature");
    } else if (signature != QLatin1String("missing")) {
        server.Serve(QStringLiteral("/files/update/vrxupdate.xml.sig"), signedBy);
    }
    server.Serve(QStringLiteral("/files/update/new.pak"), servedPak);
    server.Serve(QStringLiteral("/files/update/Launcher.exe"), Build);
    // Only where the row says the publisher shipped a new launcher is the build signed.
    if (sections.contains(QLatin1String("gone.pak"))) {
        server.Serve(QStringLiteral("/files/update/Launcher.exe.sig"),
                     SignBytes(Build, Publisher().SecretKeyBase64));
    }
    server.Serve(QStringLiteral("/files/update/Launcher.exe_"), Build);

    Installation install;
    install.AddStandInGame();
    install.AddBaseFolder();
    WriteFile(install.Path(QStringLiteral("basevrx/vrxconfig.cfg")), "name player5\r\n");
    WriteFile(install.Path(QStringLiteral("basevrx/autoexec.cfg")), "aaa\r\n");
    WriteFile(install.Path(QStringLiteral("Launcher.exe")), "#!/bin/sh\n# the running one\n");
    const QString configuredKey =
        key == QLatin1String("publisher") ? QString::fromLatin1(Publisher().PublicKeyBase64) : key;
    install.WriteSettings(
        QStringLiteral("[LAUNCHER]\r\nPrimaryHost=%1\r\nUpdate=33\r\n%2")
            .arg(server.Host(), configuredKey.isEmpty()
                                    ? QString()
                                    : QStringLiteral("UpdateKey=%1\r\n").arg(configuredKey)));
    const QMap<QString, QByteArray> before = TreeSnapshot(install.AppDir());

    StartupRun run(install);
    run.Start();

    QStringList expected;
    for (const QString &line : log) {
        expected << QString(line)
                        .replace(QLatin1String("APP"), install.AppDir())
                        .replace(QLatin1String("HOST"), server.Host());
    }
    const qsizetype checking = run.View.Log.indexOf(QStringLiteral("Checking for updates..."));
    QCOMPARE(run.View.Log.mid(checking + 1), expected);
    QCOMPARE(Changed(before, TreeSnapshot(install.AppDir())), changed);
    QCOMPARE(IniFile(install.Path(QStringLiteral("basevrx/vrxsetup.ini")))
                 .ReadInteger(QStringLiteral("LAUNCHER"), QStringLiteral("Update"), 0),
             recorded);
    QVERIFY(!run.EndRequested); // nothing was handed off
}

QTEST_GUILESS_MAIN(TestUpdateTrust)
#include "test_update_trust.moc"
