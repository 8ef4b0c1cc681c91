// A file of a signed update that is already installed, byte for byte, is not fetched again: a
// release published twice, or a section applied again after a start was cut short, costs the
// player no download. Only the publisher's signature makes the declared size and digest worth
// that trust; whatever else lies at the name is fetched, or refused, as before.
#include "core/LauncherState.h"
#include "download/HttpTransfer.h"
#include "manifest/ManifestReader.h"
#include "net/HttpClient.h"
#include "support/FakeView.h"
#include "support/Signing.h"
#include "support/TestFiles.h"
#include "support/TestHttpServer.h"
#include "trust/Signature.h"
#include "update/UpdateActions.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#endif

using namespace vrx;
using namespace vrx::test;

namespace {

const QString UpdatePath = QStringLiteral("/files/update/");
const QByteArray NewBody = QByteArray("the published a.dat ") + QByteArray(5000, 'n');
const QByteArray Other = QByteArray("the second file of the section ") + QByteArray(3000, 'o');

QString Downloading(const QString &name, const QByteArray &body) {
    return QStringLiteral("Downloading: %1 (%2 Kb)").arg(name).arg((body.size() + 512) / 1024);
}

} // namespace

class TestFilesInPlace : public QObject {
    Q_OBJECT

private slots:
    void init() {
        QVERIFY(Root.isValid());
        Base = Root.filePath(QStringLiteral("install")) + u'/';
        QVERIFY(QDir().mkpath(Base + QStringLiteral("store")));
        State.AppDir = Base;
        State.UpdatePath = UpdatePath;
        Server = std::make_unique<TestHttpServer>();
        State.UpdateHost = Server->Host();
        Server->Serve(UpdatePath + QStringLiteral("a.dat"), NewBody);
        Server->Serve(UpdatePath + QStringLiteral("b.dat"), Other);
        View = std::make_unique<FakeView>();
        Client = CreateHttpClient();
        Transfer = std::make_unique<HttpTransfer>(Base, *View, *Client);
        Transfer->SetServer({State.UpdateHost, State.UpdatePath});
        Actions = std::make_unique<UpdateActions>(*View, *Transfer, Base);
    }

    void cleanup() {
        Actions.reset();
        Transfer.reset();
        Client.reset();
        Server.reset();
        QDir(Base).removeRecursively();
    }

    void installedCopy_data() {
        QTest::addColumn<bool>("vouched");      // the manifest is signed
        QTest::addColumn<QString>("installed"); // what lies at a.dat before the section
        QTest::addColumn<bool>("fetched");      // a.dat is downloaded
        QTest::newRow("the same bytes") << true << "same" << false;
        QTest::newRow("the same bytes, read-only") << true << "read-only" << false;
        QTest::newRow("a link to the same bytes") << true << "link" << false;
        QTest::newRow("the same size, other bytes") << true << "other bytes" << true;
        QTest::newRow("one byte more") << true << "longer" << true;
        QTest::newRow("nothing") << true << "missing" << true;
        QTest::newRow("the same bytes, unsigned manifest") << false << "same" << true;
    }

    void installedCopy() {
        QFETCH(bool, vouched);
        QFETCH(QString, installed);
        QFETCH(bool, fetched);
        const QString target = Base + QStringLiteral("a.dat");
        if (installed == QLatin1String("same") || installed == QLatin1String("read-only")) {
            WriteFile(target, NewBody);
        } else if (installed == QLatin1String("link")) {
            WriteFile(Base + QStringLiteral("store/a.dat"), NewBody);
            VRX_LINK_OR_SKIP(Base + QStringLiteral("store/a.dat"), target);
        } else if (installed == QLatin1String("other bytes")) {
            WriteFile(target, QByteArray(NewBody.size(), '?'));
        } else if (installed == QLatin1String("longer")) {
            WriteFile(target, NewBody + '!');
        }
        if (installed == QLatin1String("read-only")) {
            QVERIFY(QFile::setPermissions(target, QFile::ReadOwner | QFile::ReadUser));
        }

        Apply(vouched);

        QVERIFY(!Outcome.Failed);
        const QString first = fetched ? Downloading(QStringLiteral("a.dat"), NewBody)
                                      : QStringLiteral("a.dat is up to date.");
        // The section's other lines are those it always gives.
        QCOMPARE(View->Log, QStringList({first, QStringLiteral("maps folder created."),
                                         Downloading(QStringLiteral("b.dat"), Other)}));
        QCOMPARE(ReadFile(target), NewBody);
        QCOMPARE(ReadFile(Base + QStringLiteral("maps/b.dat")), Other);
        QCOMPARE(RequestsFor(QStringLiteral("a.dat")), fetched ? 1 : 0);
        QCOMPARE(RequestsFor(QStringLiteral("b.dat")), 1);
        if (installed == QLatin1String("link")) {
            QVERIFY(QFileInfo(target).isSymLink()); // left as the player made it
        }
    }

    // A new launcher always comes through the hand-off, even when the launcher's file already
    // holds its bytes: the restart with "+selfupd" is part of what the section brings.
    void launcherIsFetchedAlways() {
        const SigningKeyPair keys = GenerateSigningKeyPair();
        Transfer->SetTrust(
            UpdateTrust::FromKeyText(QString::fromLatin1(keys.PublicKeyBase64), false));
        WriteFile(Base + QStringLiteral("Launcher.exe"), NewBody);
        Server->Serve(UpdatePath + QStringLiteral("Launcher.exe"), NewBody);
        Server->Serve(UpdatePath + QStringLiteral("Launcher.exe.sig"),
                      SignBytes(NewBody, keys.SecretKeyBase64));
        const QByteArray manifest = "<update><files><file " + FileFactsAttributes(NewBody) +
                                    ">Launcher.exe</file></files></update>";
        ManifestSections reader = Manifest::Parse(manifest, true).Sections();
        QVERIFY(reader.NextSection());

        Outcome = Actions->StartUpdate(reader, Base);

        QVERIFY(!Outcome.Failed);
        QVERIFY(Outcome.Launcher);
        QCOMPARE(View->Log, QStringList{Downloading(QStringLiteral("Launcher.exe"), NewBody)});
        QCOMPARE(RequestsFor(QStringLiteral("Launcher.exe")), 1);
    }

#ifndef Q_OS_WIN
    // A FIFO at the name is never opened to be compared: that read would wait for a writer
    // for ever. The download then meets it as it always did.
    void fifoIsNotRead() {
        const QString target = Base + QStringLiteral("a.dat");
        QCOMPARE(::mkfifo(QFile::encodeName(target).constData(), 0600), 0);

        Apply(true);

        QVERIFY(!View->Log.contains(QStringLiteral("a.dat is up to date.")));
        QCOMPARE(RequestsFor(QStringLiteral("b.dat")), 1);
    }
#endif

private:
    // One section: a.dat, a folder made, and b.dat in it.
    void Apply(bool vouched) {
        const QByteArray manifest = "<update><files><file " + FileFactsAttributes(NewBody) +
                                    ">a.dat</file><crdir>maps</crdir><file dir='maps/' " +
                                    FileFactsAttributes(Other) + ">b.dat</file></files></update>";
        ManifestSections reader = Manifest::Parse(manifest, vouched).Sections();
        QVERIFY(reader.NextSection());
        Outcome = Actions->StartUpdate(reader, Base);
    }

    int RequestsFor(const QString &name) const {
        int count = 0;
        for (const auto &request : Server->Requests()) {
            count += request.Target == (UpdatePath + name).toUtf8() ? 1 : 0;
        }
        return count;
    }

    QTemporaryDir Root;
    QString Base;
    LauncherState State;
    std::unique_ptr<TestHttpServer> Server;
    std::unique_ptr<FakeView> View;
    std::unique_ptr<HttpClient> Client;
    std::unique_ptr<HttpTransfer> Transfer;
    std::unique_ptr<UpdateActions> Actions;
    SectionOutcome Outcome;
};

QTEST_GUILESS_MAIN(TestFilesInPlace)
#include "test_files_in_place.moc"
