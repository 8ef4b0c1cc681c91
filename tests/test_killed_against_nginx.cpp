// The built launcher ended at many points of a signed update served by nginx, the server most
// publishers run, then started again: the second start always completes, never meets a 416,
// and asks nginx only for what was not yet on the disk. nginx's own access log counts the
// bytes it sent.
#include "settings/IniFile.h"
#include "support/Installation.h"
#include "support/LauncherProcess.h"
#include "support/NginxServer.h"
#include "support/Signing.h"
#include "support/TestFiles.h"
#include "support/TestPublisher.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <map>

using namespace vrx;
using namespace vrx::test;

namespace {

constexpr qint64 LargeSize = 24 << 20;
constexpr qint64 LateSize = 12 << 20;
// The large file takes two seconds at least, each time: long enough to be caught on its way
// by what the test waits for, on a busy machine too.
constexpr qint64 BytesPerSecond = 12 << 20;

// One file of the update: where it goes and is served from, and its new bytes.
struct Published {
    int Section; // 34: the large file first, the small ones fetched ahead of their turn;
                 // 35: small files put in place while the large one at the end is on its way
    QString Dir; // "" or "maps/"
    QString Name;
    QByteArray Body;

    QString Relative() const { return Dir + Name; }
    QByteArray Uri() const { return "/files/update/" + Relative().toUtf8(); }
};

QByteArray Content(qint64 size, char seed) {
    QByteArray content(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i) {
        content[i] = char(seed + i * 7 + i / 4093);
    }
    return content;
}

// What lies on the disk for one file between two starts.
struct OnDisk {
    bool Installed = false; // the target holds the new bytes
    qint64 Partial = 0;     // bytes of its partial file
};

} // namespace

class TestKilledAgainstNginx : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void killedAndStartedAgain_data();
    void killedAndStartedAgain();

private:
    void Publish();
    OnDisk Look(const Installation &install, const Published &file) const;
    // Whether every file the section fetches ahead of the large one has its bytes on the disk.
    bool FetchedAheadAreWhole(const Installation &install) const;
    // Until the event the current row names has happened in the launcher's start.
    bool WaitForEvent(LauncherProcess &launcher, const Installation &install) const;

    QTemporaryDir Tree;
    NginxServer Nginx;
    TestPublisher Publisher;
    QList<Published> Files;
    Published Large;
    Published Late; // the large file of the second section
};

void TestKilledAgainstNginx::initTestCase() {
    Large = {34, QStringLiteral("maps/"), QStringLiteral("big.pak"), Content(LargeSize, 'L')};
    Late = {35, QString(), QStringLiteral("late.pak"), Content(LateSize, 'l')};
    Files = {{34, QString(), QStringLiteral("first.cfg"), Content(5000, 'f')},
             Large,
             {34, QStringLiteral("maps/"), QStringLiteral("dm1.map"), Content(30000, 'm')},
             {34, QString(), QStringLiteral("s2.dat"), Content(100 * 1024, 'a')},
             {34, QString(), QStringLiteral("s3.dat"), Content(1 << 20, 'b')},
             {34, QString(), QStringLiteral("tiny.txt"), Content(3, 'c')},
             {34, QString(), QStringLiteral("s5.dat"), Content(200 * 1024, 'd')},
             {35, QString(), QStringLiteral("patch1.dat"), Content(50000, 'p')},
             {35, QStringLiteral("maps/"), QStringLiteral("patch2.dat"), Content(300000, 'q')},
             Late};
    Publish();
    NginxServer::Settings settings;
    settings.AccessLog = true;
    settings.BytesPerSecond = BytesPerSecond;
    if (!Nginx.Start(Tree.path(), settings)) {
        QFAIL(qPrintable(Nginx.Error()));
    }
}

void TestKilledAgainstNginx::Publish() {
    QByteArray sections;
    for (qsizetype i = 0; i < Files.size(); ++i) {
        const Published &file = Files.at(i);
        WriteFile(Tree.filePath(QStringLiteral("files/update/") + file.Relative()), file.Body);
        if (i == 0 || file.Section != Files.at(i - 1).Section) {
            sections += (i == 0 ? "" : "</files>") + QByteArray("<files ver='") +
                        QByteArray::number(file.Section) + "'>";
        }
        if (i == 1) {
            sections += "<crdir>maps</crdir>"; // the large file's folder is new
        }
        sections += "<file dir='" + file.Dir.toUtf8() + "' url='" + file.Dir.toUtf8() + "' " +
                    FileFactsAttributes(file.Body) + ">" + file.Name.toUtf8() + "</file>";
        if (i == 4) {
            sections += "<delete>old.txt</delete>";
        }
    }
    const QByteArray manifest =
        "<?xml version='1.0'?><update expires='2999-12-31T00:00:00Z'><lastver>35</lastver>" +
        sections + "</files></update>";
    WriteFile(Tree.filePath(QStringLiteral("files/update/vrxupdate.xml")), manifest);
    WriteFile(Tree.filePath(QStringLiteral("files/update/vrxupdate.xml.sig")),
              SignBytes(manifest, Publisher.Keys.SecretKeyBase64));
}

OnDisk TestKilledAgainstNginx::Look(const Installation &install, const Published &file) const {
    OnDisk seen;
    seen.Installed = ReadFile(install.Path(file.Relative())) == file.Body;
    const QFileInfo partial(install.Path(file.Dir + QStringLiteral(".vrx-") + Sha256Hex(file.Body) +
                                         QStringLiteral(".part")));
    seen.Partial = partial.exists() ? partial.size() : 0;
    return seen;
}

bool TestKilledAgainstNginx::FetchedAheadAreWhole(const Installation &install) const {
    for (qsizetype i = 2; i < Files.size() && Files.at(i).Section == 34; ++i) {
        const OnDisk seen = Look(install, Files[i]);
        if (!seen.Installed && seen.Partial != Files[i].Body.size()) {
            return false;
        }
    }
    return true;
}

void TestKilledAgainstNginx::killedAndStartedAgain_data() {
    // Each row waits for an event of the first start and ends it right then: a line in its
    // log, or bytes of the large file on the disk (or the files fetched ahead of it, whole).
    // Every wait is sure to be met, since a later stage of the update counts as well.
    QTest::addColumn<QString>("event"); // "line", "large", "late" or "ahead"
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<qint64>("bytes"); // of the large file or the late one

    QTest::newRow("the first file announced")
        << "line" << QByteArray("Downloading: first.cfg") << qint64(0);
    QTest::newRow("the folder made") << "line" << QByteArray("maps folder created.") << qint64(0);
    QTest::newRow("the large file announced")
        << "line" << QByteArray("Downloading: big.pak") << qint64(0);
    QTest::newRow("the large file begun on the disk") << "large" << QByteArray() << qint64(1);
    QTest::newRow("the files fetched ahead whole on the disk")
        << "ahead" << QByteArray() << qint64(0);
    QTest::newRow("half of the large file on the disk") << "large" << QByteArray() << LargeSize / 2;
    QTest::newRow("all of the large file on the disk but its last MiB")
        << "large" << QByteArray() << LargeSize - (1 << 20);
    QTest::newRow("the large file in place") << "large" << QByteArray() << LargeSize + 1;
    QTest::newRow("the old file deleted") << "line" << QByteArray("old.txt deleted.") << qint64(0);
    QTest::newRow("the second section's first file announced")
        << "line" << QByteArray("Downloading: patch1.dat") << qint64(0);
    QTest::newRow("the second section's large file announced")
        << "line" << QByteArray("Downloading: late.pak") << qint64(0);
    QTest::newRow("a third of the second section's large file on the disk")
        << "late" << QByteArray() << LateSize / 3;
    QTest::newRow("the second section's large file in place")
        << "late" << QByteArray() << LateSize + 1;
}

bool TestKilledAgainstNginx::WaitForEvent(LauncherProcess &launcher,
                                          const Installation &install) const {
    QFETCH(QString, event);
    QFETCH(QByteArray, line);
    QFETCH(qint64, bytes);
    if (event == QLatin1String("line")) {
        return launcher.WaitForOutput(line, 120000);
    }
    return QTest::qWaitFor(
        [&] {
            if (event == QLatin1String("ahead")) {
                return FetchedAheadAreWhole(install);
            }
            const OnDisk seen = Look(install, event == QLatin1String("late") ? Late : Large);
            return seen.Installed || seen.Partial >= bytes;
        },
        120000);
}

void TestKilledAgainstNginx::killedAndStartedAgain() {
    Installation install;
    install.AddSettledGame(Nginx.Host());
    install.WriteSettings(
        QStringLiteral("[LAUNCHER]\r\nPrimaryHost=%1\r\nUpdate=33\r\n").arg(Nginx.Host()) +
        Publisher.KeySetting());
    WriteFile(install.Path(QStringLiteral("old.txt")), "gone after the update");
    WriteFile(install.Path(QStringLiteral("s2.dat")), "the old s2.dat");
    QVERIFY(Nginx.WaitUntilIdle());
    const qsizetype before = Nginx.Requests().size();

    LauncherProcess first(install.AppDir());
    QVERIFY(first.Install());
    QVERIFY(first.Start());
    QVERIFY2(WaitForEvent(first, install), first.Output().constData());
    first.Kill();
    QVERIFY(Nginx.WaitUntilIdle());
    const QList<NginxRequest> firstRequests = Nginx.Requests().mid(before);
    std::map<QString, OnDisk> left;
    QStringList shown; // what the end left, for whoever reads a failure
    for (const Published &file : std::as_const(Files)) {
        left[file.Name] = Look(install, file);
        shown << file.Name + (left[file.Name].Installed
                                  ? QStringLiteral(" in place")
                                  : QStringLiteral(" %1 bytes kept").arg(left[file.Name].Partial));
    }
    qInfo("ended with: %s", qPrintable(shown.join(QStringLiteral(", "))));

    LauncherProcess second(install.AppDir());
    QVERIFY(second.Start());
    // "Updates not found." when the first start had recorded every section before it ended.
    QVERIFY2(QTest::qWaitFor(
                 [&] {
                     const QByteArray seen = second.Output();
                     return seen.contains("VRX sucessful updated!") ||
                            seen.contains("Updates not found.") || seen.contains("Update failed.");
                 },
                 120000),
             second.Output().constData());
    QVERIFY2(!second.Output().contains("Update failed."), second.Output().constData());
    second.Kill();
    QVERIFY(Nginx.WaitUntilIdle());
    const QList<NginxRequest> secondRequests = Nginx.Requests().mid(before + firstRequests.size());

    const QByteArray output = first.Output() + second.Output();
    QVERIFY2(!output.contains("Error: 416") && !output.contains("Update failed."),
             output.constData());
    for (const NginxRequest &request : firstRequests + secondRequests) {
        QVERIFY2(request.Status != 416, request.Uri.constData());
    }
    // The first start asks for every file once, from its first byte.
    for (const NginxRequest &request : firstRequests) {
        QVERIFY2(request.Range.isEmpty(), request.Uri.constData());
    }
    // The second asks only for what is not on the disk, from where the disk ends, and gets it
    // whole: nothing nginx sent is sent again, beyond what never reached the disk.
    for (const Published &file : std::as_const(Files)) {
        const OnDisk &had = left[file.Name];
        QList<NginxRequest> asked;
        for (const NginxRequest &request : secondRequests) {
            if (request.Uri == file.Uri()) {
                asked << request;
            }
        }
        const bool needed = !had.Installed && had.Partial < file.Body.size();
        QVERIFY2(
            asked.size() == (needed ? 1 : 0),
            qPrintable(
                file.Name +
                QStringLiteral(": %1 requests, %2 bytes kept").arg(asked.size()).arg(had.Partial)));
        if (needed) {
            QCOMPARE(asked[0].Range, had.Partial > 0
                                         ? "bytes=" + QByteArray::number(had.Partial) + '-'
                                         : QByteArray());
            QCOMPARE(asked[0].BodyBytesSent, file.Body.size() - had.Partial);
        }
        QVERIFY2(ReadFile(install.Path(file.Relative())) == file.Body, qPrintable(file.Name));
        QVERIFY(!Look(install, file).Partial);
    }
    QVERIFY(!QFile::exists(install.Path(QStringLiteral("old.txt"))));
    QCOMPARE(IniFile(install.Path(QStringLiteral("basevrx/vrxsetup.ini")))
                 .ReadInteger(QStringLiteral("LAUNCHER"), QStringLiteral("Update"), 0),
             35);
}

QTEST_GUILESS_MAIN(TestKilledAgainstNginx)
#include "test_killed_against_nginx.moc"
