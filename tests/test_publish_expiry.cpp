// Every signed manifest says until when it holds: the publisher's tool dates each manifest it
// signs (30 days unless told otherwise), renews the date on its own command, and its check
// warns a week ahead. It refuses, naming it, a file whose name no manifest can hold.
#include "manifest/ManifestReader.h"
#include "support/PublishTool.h"
#include "support/TestFiles.h"
#include "trust/Signature.h"

#include <QDateTime>
#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#ifndef Q_OS_WIN
#include <fcntl.h>
#include <unistd.h>
#endif

using namespace vrx;
using vrx::test::ReadFile;
using vrx::test::RunPublishTool;
using vrx::test::ToolRun;
using vrx::test::WriteFile;

namespace {

// Days from now to the manifest's expiry; a large negative number when it has none.
double DaysLeft(const QString &manifest) {
    // The attribute is read as text, and Qt::ISODate turns a missing or malformed value into an
    // invalid QDateTime, which the return below relies on.
    const QString expires =
        ManifestReader(ReadFile(manifest)).RootAttribute(QStringLiteral("expires"));
    const QDateTime until = QDateTime::fromString(expires, Qt::ISODate);
    // Dividing seconds by 86400.0 keeps fractions of a day, so 45 days and 12 hours gives 45.5. An
    // expiry in the past gives a small negative number, while -1e9 is far from any value the tests
    // compare with, so a missing date fails them.
    return until.isValid() ? QDateTime::currentDateTimeUtc().secsTo(until) / 86400.0 : -1e9;
}

} // namespace

// Runs the publisher's tool against a throwaway server tree and judges it by exit code, printed
// text and the files it leaves. init builds a new tree and key pair before every test function and
// every data row, so no test depends on what another one wrote.
class TestPublishExpiry : public QObject {
    Q_OBJECT

private slots:
    void init() {
        // Replacing the QTemporaryDir deletes the previous folder with its contents. The paths
        // below are derived from it, so this has to come first.
        Dir.emplace();
        Server = Dir->filePath(QStringLiteral("server"));
        Manifest = Server + QStringLiteral("/files/update/vrxupdate.xml");
        Key = Dir->filePath(QStringLiteral("publisher.key"));
        const ToolRun keygen = RunPublishTool({"keygen", Key});
        QCOMPARE(keygen.Code, 0);
        // keygen prints the public key. Trimming drops the line ending so that the text can be
        // passed on as an argument and to VerifyFileSignature.
        PublicKey = keygen.Out.trimmed();
        WriteFile(Dir->filePath(QStringLiteral("old/a.txt")), "a");
        // The content differs from old/a.txt, so the release has a change to publish.
        WriteFile(Dir->filePath(QStringLiteral("new/a.txt")), "a, changed");
    }

    void releaseDatesAndRenewRedates() {
        const ToolRun release =
            RunPublishTool({"release", Dir->filePath("old"), Dir->filePath("new"), "--into", Server,
                            "--key", Key});
        QVERIFY2(release.Code == 0, qPrintable(release.Err));
        // A tolerance of 0.01 day is 864 seconds, which covers the time between the tool stamping
        // the date and this reading it.
        QVERIFY2(qAbs(DaysLeft(Manifest) - 30) < 0.01, qPrintable(ReadFile(Manifest)));
        QVERIFY(release.Out.contains(QStringLiteral(", expires ")));

        // Taken before renew overwrites the manifest, for the byte comparison further down.
        const QByteArray before = ReadFile(Manifest);
        const ToolRun renew = RunPublishTool({"renew", Server, "--key", Key, "--expires", "90"});
        QVERIFY2(renew.Code == 0, qPrintable(renew.Err));
        QVERIFY2(qAbs(DaysLeft(Manifest) - 90) < 0.01, qPrintable(ReadFile(Manifest)));
        // The date is part of the signed bytes, so renew must also write a new .sig. An empty
        // problem text means the signature matches.
        QCOMPARE(vrx::test::Problem(
                     VerifyFileSignature(Manifest, ReadFile(Manifest + ".sig"), PublicKey)),
                 QString());
        // Only the date changed.
        const QString oldDate = ManifestReader(before).RootAttribute(QStringLiteral("expires"));
        const QString newDate =
            ManifestReader(ReadFile(Manifest)).RootAttribute(QStringLiteral("expires"));
        // replace edits in place, hence the copy. Comparing whole files also catches a renew that
        // reformats or reorders the XML.
        QCOMPARE(ReadFile(Manifest),
                 QByteArray(before).replace(oldDate.toLatin1(), newDate.toLatin1()));
        const ToolRun check = RunPublishTool({"check", Server, "--key", PublicKey});
        QVERIFY2(check.Code == 0 && check.Out.startsWith(QStringLiteral("ok:")),
                 qPrintable(check.Out));
    }

    void signDatesAManifestWithoutOne() {
        WriteFile(Manifest, "<update><lastver>33</lastver></update>");
        const ToolRun sign = RunPublishTool({"sign", Key, Manifest});
        QVERIFY2(sign.Code == 0, qPrintable(sign.Err));
        QVERIFY2(qAbs(DaysLeft(Manifest) - 30) < 0.01, qPrintable(ReadFile(Manifest)));
        QCOMPARE(vrx::test::Problem(
                     VerifyFileSignature(Manifest, ReadFile(Manifest + ".sig"), PublicKey)),
                 QString());
        // Any other file is signed as it is.
        const QString other = Dir->filePath(QStringLiteral("Launcher.exe"));
        WriteFile(other, "a build");
        QCOMPARE(RunPublishTool({"sign", Key, other}).Code, 0);
        QCOMPARE(ReadFile(other), QByteArray("a build"));
    }

    // Qt Test calls this once, before init runs for the rows, so it must not use Dir or the paths
    // built from it. A warning leaves the exit code at 0; only a problem makes it 1.
    void checkWarnsAWeekAheadAndRefusesNoDate_data() {
        QTest::addColumn<QString>("root"); // the manifest's root start tag
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("line");
        const QString soon = QDateTime::currentDateTimeUtc().addDays(3).toString(Qt::ISODate);
        // One day beyond the 7-day limit, so the time that passes before the check runs cannot tip
        // this row into a warning.
        const QString later = QDateTime::currentDateTimeUtc().addDays(8).toString(Qt::ISODate);
        QTest::newRow("3 days left: warned")
            << "<update expires='" + soon + "'>" << 0
            << "warning: vrxupdate.xml: expires '" + soon + "', in fewer than 7 days";
        QTest::newRow("8 days left: quiet") << "<update expires='" + later + "'>" << 0 << "ok:";
        QTest::newRow("signed without a date")
            << QStringLiteral("<update>") << 1
            << QStringLiteral("problem: vrxupdate.xml: has no expires attribute");
    }

    void checkWarnsAWeekAheadAndRefusesNoDate() {
        QFETCH(QString, root);
        QFETCH(int, code);
        QFETCH(QString, line);
        WriteFile(Manifest, (root + QStringLiteral("<lastver>33</lastver></update>")).toUtf8());
        // The signature is empty and check gets no --key, so the outcome of each row turns on the
        // date alone.
        WriteFile(Manifest + ".sig", "");
        const ToolRun check = RunPublishTool({"check", Server});
        QVERIFY2(check.Code == code, qPrintable(check.Out + check.Err));
        QVERIFY2(check.Out.contains(line), qPrintable(check.Out));
    }

    void checkReadsNoMoreThanALauncherWould() {
        // A sparse 2 GiB manifest: refused by its size, not read into memory.
        QDir().mkpath(Server + QStringLiteral("/files/update"));
        // QFile does not create missing parent folders, which is why the path is made first.
        QFile huge(Manifest);
        QVERIFY(huge.open(QIODevice::WriteOnly));
        // The qint64 cast must come first: the product is 2147483648, one more than a 32-bit int
        // holds. It is 128 times the 16777216-byte limit named in the expected message.
        QVERIFY(huge.resize(qint64(2) * 1024 * 1024 * 1024));
        huge.close();
        const ToolRun check = RunPublishTool({"check", Server});
        QCOMPARE(check.Code, 1);
        QVERIFY2(check.Out.contains(
                     QStringLiteral("problem: vrxupdate.xml: is larger than 16777216 bytes")),
                 qPrintable(check.Out));
    }

    void releaseRefusesANameThatIsNoText() {
#ifdef Q_OS_WIN
        QSKIP("Windows names are UTF-16 text: a name of bytes that are not UTF-8 exists only on "
              "POSIX file systems");
#else
        // The name's bytes are not UTF-8, so no manifest can name the file.
        const QByteArray folder = QFile::encodeName(Dir->filePath(QStringLiteral("new")));
        // QFile takes its name as a QString, so the raw byte goes through POSIX open instead. The
        // byte 0xff never occurs in valid UTF-8, and the dot after it ends the hex escape.
        const int fd = ::open((folder + "/map\xff.bsp").constData(), O_WRONLY | O_CREAT, 0644);
        QVERIFY(fd >= 0);
        ::close(fd);
        const ToolRun release =
            RunPublishTool({"release", Dir->filePath("old"), Dir->filePath("new"), "--into", Server,
                            "--key", Key});
        QCOMPARE(release.Code, 1);
        // The doubled backslash makes the expected text hold the four characters \xff, so the
        // message names the file in printable form.
        QVERIFY2(release.Err.contains(QStringLiteral("new/map\\xff.bsp has a name that is not "
                                                     "UTF-8 text")),
                 qPrintable(release.Err));
        // One bad name stops the whole release: no manifest appears, although new/a.txt could have
        // been published.
        QVERIFY(!QFile::exists(Manifest));
#endif
    }

private:
    // Optional so that init can destroy and recreate the folder for each test.
    std::optional<QTemporaryDir> Dir;
    QString Server;
    QString Manifest;
    QString Key;
    QString PublicKey;
};

// Needs only a QCoreApplication, so the tests run without a display. The .moc include after it is
// required because a Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestPublishExpiry)
#include "test_publish_expiry.moc"
