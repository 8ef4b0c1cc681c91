/*
 * Runs update manifests against a temporary installation folder and a local HTTP server, then
 * checks the log lines, the files on disk, the requests made and the section outcome. A test
 * writes its starting files, hands XML to Apply, which wraps it in an update element, parses it
 * and gives the reader to StartUpdate, and then compares what is left. init builds a fresh fixture
 * before each test and cleanup takes it down afterwards, so the members carry the state of one
 * test at a time. Data-driven tests pair a slot ending in _data with the slot of the same name;
 * their rows hold the XML and the expected results.
 */
#include "core/LauncherError.h"
#include "core/LauncherState.h"
#include "download/HttpTransfer.h"
#include "manifest/ManifestReader.h"
#include "net/HttpClient.h"
#include "platform/SystemError.h"
#include "platform/TreeRemoval.h"
#include "support/FakeView.h"
#include "support/TestFiles.h"
#include "support/TestHttpServer.h"
#include "update/UpdateActions.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <memory>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

using vrx::test::FakeView;
using vrx::test::ReadFile;
using vrx::test::TestHttpServer;
using vrx::test::WriteFile;

namespace {

// Content of outside/secret.txt. Tests read the file back and compare it with this value after
// actions whose paths or links point at it, so an overwrite shows up as a difference.
const QByteArray Secret = "outside the installation";

// Leaves just the two read bits, so a folder loses its execute bit along with its write bit.
// cleanup has to give both back before the temporary tree can be removed. Returns false when the
// permissions could not be set.
bool MakeReadOnly(const QString &path) {
    return QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ReadGroup);
}

} // namespace

// Each test gets an installation folder "install/" and, beside it, a folder "outside/" with
// a file that no manifest may reach.
class TestUpdateActions : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this before each test function and before each data row, so rows cannot see
    // each other's files. The order matters: the server must exist before its host can be read,
    // and the transfer is built from the view and the client before the actions are built from the
    // transfer.
    void init() {
        Root = std::make_unique<QTemporaryDir>();
        // One test object runs all the tests, so without this reset a Failed left by an earlier
        // test would still be set in a test that never assigns Outcome.
        Outcome = vrx::SectionOutcome();
        QVERIFY(Root->isValid());
        // Both folder strings end in a slash, so tests can append a relative name directly: Base +
        // "maps/a.map" gives install/maps/a.map.
        Base = Root->filePath(QStringLiteral("install")) + u'/';
        Outside = Root->filePath(QStringLiteral("outside")) + u'/';
        QVERIFY(QDir().mkpath(Base));
        // No mkpath is done for outside/, so the folder comes into being with this write. Other
        // tests rely on the same behaviour of WriteFile when they write into subfolders such as
        // cfg/ or old/sub/.
        WriteFile(Outside + QStringLiteral("secret.txt"), Secret);

        View = std::make_unique<FakeView>();
        State = std::make_unique<vrx::LauncherState>();
        State->AppDir = Base;
        State->UpdatePath = QStringLiteral("/files/update/");
        Server = std::make_unique<TestHttpServer>();
        State->UpdateHost = Server->Host();
        Client = vrx::CreateHttpClient();
        Transfer = std::make_unique<vrx::HttpTransfer>(Base, *View, *Client);
        // Request targets are this path, then the url attribute, then the name. A file arena.map
        // with url 'maps/' is therefore asked for as /files/update/maps/arena.map, which is the
        // spelling tests must use with Serve.
        Transfer->SetServer({State->UpdateHost, State->UpdatePath});
        Actions = std::make_unique<vrx::UpdateActions>(*View, *Transfer, Base);
    }

    // Qt Test calls this after a failed or skipped test as well, so it must cope with whatever the
    // test had made by then.
    void cleanup() {
        // Give the folders back their write bits so the temporary tree can go.
        for (const QString &folder : {Base, Outside}) {
            // Hidden and System are needed to list dot files and dangling links too.
            // FollowSymlinks is not given, so the walk does not descend through a link into
            // another folder.
            QDirIterator it(folder,
                            QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                            QDirIterator::Subdirectories);
            while (it.hasNext()) {
                const QString path = it.next();
                // QFile::setPermissions acts on what a link points to, not on the link. Links are
                // skipped here so that no bits are changed outside the two folders being walked.
                if (!it.fileInfo().isSymLink()) {
                    // The bits are added to those already present. A folder needs the execute bit
                    // as well as the write bit before its entries can be removed.
                    QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::WriteOwner |
                                                    QFileDevice::ExeOwner);
                }
            }
        }
        // Taken down in the reverse of the order in init: the actions were built from the transfer
        // and the transfer from the client, so neither outlives what it was given. The temporary
        // folder goes last.
        Actions.reset();
        Transfer.reset();
        Client.reset();
        Server.reset();
        Root.reset();
    }

    // --- the section walk ---

    void emptySectionDoesNothing() {
        // A self-closing section and one with nothing but blanks and an XML comment are both valid
        // and do nothing. Outcome is overwritten by the second call, while the log check covers
        // both.
        Apply(QStringLiteral("<files/>"));
        Apply(QStringLiteral("<files>\n  <!-- nothing yet -->\n</files>"));
        QCOMPARE(View->Log, QStringList());
        QVERIFY(!Outcome.Failed);
    }

    // Element names are matched exactly, upper and lower case included, and unknown names are
    // skipped without a log line or an error. Comments and processing instructions that contain an
    // action's name do not count either. The file a.txt exists so that a mistaken match on DELETE
    // or remove would be noticed.
    void otherNamesArePassedOver() {
        WriteFile(Base + QStringLiteral("a.txt"), "a");
        Apply(QStringLiteral("<files><File>x.dat</File><DELETE>a.txt</DELETE><Crdir>new</Crdir>"
                             "<remove>a.txt</remove><!-- delete --><?pi crdir?></files>"));
        QCOMPARE(View->Log, QStringList());
        QVERIFY(QFile::exists(Base + QStringLiteral("a.txt")));
        QVERIFY(!QFile::exists(Base + QStringLiteral("new")));
        QVERIFY(Server->Requests().isEmpty());
    }

    // StartUpdate must supply the missing delimiter itself. Plain joining would turn "install" and
    // "maps" into "installmaps", a folder beside the installation. The second element works inside
    // the folder made by the first, and its log line names just the element's text, without its
    // dir.
    void baseFolderWithoutTrailingDelimiter() {
        QString base = Base;
        base.chop(1);
        Apply(QStringLiteral("<files><crdir>maps</crdir><crdir dir='maps/'>big</crdir></files>"),
              base);
        QCOMPARE(View->Log, QStringList({"maps folder created.", "big folder created."}));
        QVERIFY(QFileInfo(Base + QStringLiteral("maps/big")).isDir());
    }

    // The section is read and applied one element at a time: "one" is already on disk and in the
    // log when the nested element makes the reader throw. Nothing is rolled back, and the elements
    // after the bad one are not reached. Outcome keeps its value from init, since Apply never gets
    // to assign it.
    void elementWithChildElementStopsTheSection() {
        const QString xml = QStringLiteral(
            "<files><crdir>one</crdir><crdir>two<b/></crdir><crdir>three</crdir></files>");
        QVERIFY_THROWS_EXCEPTION(vrx::LauncherError, Apply(xml));
        QCOMPARE(View->Log, QStringList({"one folder created."}));
        QVERIFY(!QFile::exists(Base + QStringLiteral("two")));
        QVERIFY(!QFile::exists(Base + QStringLiteral("three")));
    }

    // Manifests may use either separator. On Unix a backslash is an ordinary character in a file
    // name, so without conversion dir='maps\old\' would name a folder that does not exist and the
    // delete would be silent.
    void backslashSeparatesFolders() {
        QVERIFY(QDir().mkpath(Base + QStringLiteral("maps/old")));
        WriteFile(Base + QStringLiteral("maps/old/a.map"), "a");
        Apply(QStringLiteral("<files><delete dir='maps\\old\\'>a.map</delete>"
                             "<crdir dir='maps\\'>new</crdir></files>"));
        QCOMPARE(View->Log, QStringList({"a.map deleted.", "new folder created."}));
        QVERIFY(QFileInfo(Base + QStringLiteral("maps/new")).isDir());
    }

    // --- "file" ---

    void fileWithoutDirOrUrl() {
        // With neither attribute, the name is appended straight to the base folder for the disk
        // and to the update path for the request.
        Server->Serve(QStringLiteral("/files/update/readme.txt"), "fresh readme");
        Apply(QStringLiteral("<files><file>readme.txt</file></files>"));
        QCOMPARE(ReadFile(Base + QStringLiteral("readme.txt")), QByteArray("fresh readme"));
        QCOMPARE(Server->Requests().size(), 1);
        QCOMPARE(Server->Requests().at(0).Target, QByteArray("/files/update/readme.txt"));
        QVERIFY(!Outcome.Failed);
        // The exact download lines are left open here. What matters is that no line speaks of a
        // folder, since the base folder exists already.
        for (const QString &line : View->Log) {
            QVERIFY2(!line.contains(QLatin1String("folder")), qPrintable(line));
        }
        QVERIFY(!View->Log.contains(QStringLiteral("Update failed.")));
    }

    // dir places the file on disk and url places the request; they are independent and may use
    // different separators. The folder line for a download shows the full path, whereas crdir logs
    // the bare name.
    void fileIntoNewFolder() {
        Server->Serve(QStringLiteral("/files/update/maps/arena.map"), "arena");
        Apply(QStringLiteral("<files><file dir='maps\\' url='maps/'>arena.map</file></files>"));
        // value(0) gives an empty string for an empty log, so the test fails with a readable
        // difference where at(0) would assert.
        QCOMPARE(View->Log.value(0), Base + QStringLiteral("maps/ folder created."));
        QCOMPARE(ReadFile(Base + QStringLiteral("maps/arena.map")), QByteArray("arena"));
        QCOMPARE(Server->Requests().at(0).Target, QByteArray("/files/update/maps/arena.map"));
        QVERIFY(!Outcome.Failed);
    }

    // Past some tens of megabytes the disk is set to work while the rest downloads, on a
    // thread of its own; the section still ends whole and in order.
    void largeSectionArrivesWhole() {
        QString files;
        // Three bodies of 16 MiB make 48 MiB, enough to reach the early disk work. Each is filled
        // with its own letter, part0.pak with 'a', part1.pak with 'b' and part2.pak with 'c', so
        // blocks written to the wrong file or cut short are found when the contents are compared.
        // The declared size is 16777216 for each.
        for (int i = 0; i < 3; ++i) {
            const QString name = QStringLiteral("part%1.pak").arg(i);
            const QByteArray body(16 * 1024 * 1024, char('a' + i));
            Server->Serve(QStringLiteral("/files/update/") + name, body);
            files += QStringLiteral("<file size='%1'>%2</file>").arg(body.size()).arg(name);
        }
        Apply(QStringLiteral("<files>") + files + QStringLiteral("</files>"));
        // The joined log is passed as the failure message, because a bare "not failed" check would
        // not tell which of the parts went wrong.
        QVERIFY2(!Outcome.Failed, qPrintable(View->Log.join(u'\n')));
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(ReadFile(Base + QStringLiteral("part%1.pak").arg(i)),
                     QByteArray(16 * 1024 * 1024, char('a' + i)));
        }
    }

    // There is no url attribute, so the request goes to /files/update/arena.map although the file
    // lands in maps/. That dir does not leak into the request is shown by serving the file at that
    // path alone.
    void fileIntoExistingFolderLogsNoFolderLine() {
        QVERIFY(QDir().mkpath(Base + QStringLiteral("maps")));
        Server->Serve(QStringLiteral("/files/update/arena.map"), "arena");
        Apply(QStringLiteral("<files><file dir='maps/'>arena.map</file></files>"));
        QCOMPARE(ReadFile(Base + QStringLiteral("maps/arena.map")), QByteArray("arena"));
        for (const QString &line : View->Log) {
            QVERIFY2(!line.contains(QLatin1String("folder")), qPrintable(line));
        }
    }

    // A download creates one missing folder level, not a whole chain: with a/ absent, a/b/ cannot
    // be made and the error is 2, the value of ENOENT. The file still goes through the transfer
    // and then fails to save. One failed file marks the outcome, but the elements after it are
    // still applied.
    void fileTwoLevelsDownFailsButTheSectionGoesOn() {
        Server->Serve(QStringLiteral("/files/update/x.dat"), "payload");
        Apply(QStringLiteral("<files><file dir='a/b/'>x.dat</file><crdir>after</crdir></files>"));
        QCOMPARE(View->Log.value(0), Base + QStringLiteral("a/b/ folder create error 2"));
        const qsizetype saveError = IndexOfPrefix(QStringLiteral("Error: Error saving file. ("));
        // Index 0 is the folder error checked above, and IndexOfPrefix gives -1 when nothing
        // matches, so "greater than 0" demands that the save error exists and comes later. The
        // next check needs its position to find the line right after it.
        QVERIFY2(saveError > 0, qPrintable(View->Log.join(u'\n')));
        QCOMPARE(View->Log.value(saveError + 1), QStringLiteral("Update failed."));
        QCOMPARE(View->Log.constLast(), QStringLiteral("after folder created."));
        QVERIFY(Outcome.Failed);
        QVERIFY(View->ButtonEnabled);
        QVERIFY(!QFile::exists(Base + QStringLiteral("a")));
    }

    // Nothing is served, so both names get a 404. Each file logs its own error and its own "Update
    // failed.", which shows that the second one is tried and reported even though the section has
    // already failed.
    void twoFailingFilesFailTwice() {
        Apply(QStringLiteral("<files><file>one.dat</file><file>two.dat</file></files>"));
        QCOMPARE(View->Log.count(QStringLiteral("Update failed.")), 2);
        QCOMPARE(View->Log.count(QStringLiteral("Error: 404: File not found.")), 2);
        QCOMPARE(View->Log.constLast(), QStringLiteral("Update failed."));
        QVERIFY(Outcome.Failed);
        // The second file may have been fetched ahead too; after the first failure it is
        // fetched again at its own turn, so it is asked for once or twice.
        const auto asked = [this](const QByteArray &target) {
            return std::count_if(
                Server->Requests().begin(), Server->Requests().end(),
                [&target](const vrx::test::RecordedRequest &r) { return r.Target == target; });
        };
        // No failure comes before one.dat, so it has no reason to be fetched again: a 404 is taken
        // as final and not retried.
        QCOMPARE(asked("/files/update/one.dat"), 1);
        QVERIFY(asked("/files/update/two.dat") >= 1 && asked("/files/update/two.dat") <= 2);
    }

    // The actions take any FileDownloader, so this test swaps the HTTP transfer for a recorder and
    // looks at the job itself, without a request or a write.
    void downloadNameIsSetBeforeTheTransfer() {
        // A downloader that only records what the action had set when it was called.
        struct Recorder : vrx::FileDownloader {
            QStringList Calls;
            vrx::DownloadOutcome DownloadFile(const vrx::DownloadJob &job) override {
                // Each call adds four strings: the name to show, the URL, the full target path and
                // the Quiet flag as "0" or "1". The URL arrives as "base/a.pk3", relative, because
                // adding the host and the update path is left to the downloader.
                Calls << job.ShownName << job.Url << job.Target.Path << QString::number(job.Quiet);
                // Reported as done although no file was written. The action adds no log line of
                // its own in that case, hence the empty log expected below.
                return {true, {}, nullptr};
            }
        } recorder;
        vrx::UpdateActions actions(*View, recorder, Base);
        Apply(actions, QStringLiteral("<files><file url='base/'>a.pk3</file></files>"));
        QCOMPARE(recorder.Calls,
                 QStringList({"a.pk3", "base/a.pk3", Base + QStringLiteral("a.pk3"), "0"}));
        QCOMPARE(View->Log, QStringList());
    }

    // --- "delete" ---

    void deleteFile() {
        WriteFile(Base + QStringLiteral("old.dat"), "old");
        Apply(QStringLiteral("<files><delete>old.dat</delete></files>"));
        QCOMPARE(View->Log, QStringList({"old.dat deleted."}));
        QVERIFY(!QFile::exists(Base + QStringLiteral("old.dat")));
    }

    // Three cases in which delete neither acts nor complains. The kind tells the test what to put
    // at the path before the section runs.
    void deleteIsSilent_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("missing file") << "missing";
        QTest::newRow("read-only file") << "readonly";
        QTest::newRow("folder") << "folder";
    }

    // On Unix a file's own write bit does not keep it from being unlinked, since that depends on
    // the folder. The read-only row therefore passes only if the action looks at the file's mark
    // itself. The folder row shows that delete leaves folders to remdir.
    void deleteIsSilent() {
        QFETCH(QString, kind);
        const QString path = Base + QStringLiteral("target");
        if (kind == QLatin1String("readonly")) {
            WriteFile(path, "keep");
            QVERIFY(MakeReadOnly(path));
        } else if (kind == QLatin1String("folder")) {
            QVERIFY(QDir().mkpath(path));
        }
        Apply(QStringLiteral("<files><delete>target</delete></files>"));
        QCOMPARE(View->Log, QStringList());
        QVERIFY(!Outcome.Failed);
        // One check serves all rows: a read-only file and a folder must still be there, and the
        // missing one must not have appeared.
        QCOMPARE(QFileInfo::exists(path), kind != QLatin1String("missing"));
    }

    void deleteRemovesALinkNotItsTarget() {
        // The macro takes the target first and the place of the link second.
        VRX_LINK_OR_SKIP(Outside + QStringLiteral("secret.txt"), Base + QStringLiteral("l"));
        Apply(QStringLiteral("<files><delete>l</delete></files>"));
        QCOMPARE(View->Log, QStringList({"l deleted."}));
        // isSymLink looks at the link itself. QFileInfo::exists would follow it, and so could not
        // tell a removed link from one that merely dangles.
        QVERIFY(!QFileInfo(Base + QStringLiteral("l")).isSymLink());
        QCOMPARE(ReadFile(Outside + QStringLiteral("secret.txt")), Secret);
    }

    // --- "rename" ---

    void renameFile() {
        // dir applies to both names: newname='b.cfg' with dir='cfg/' ends as cfg/b.cfg, not as
        // b.cfg in the base folder.
        WriteFile(Base + QStringLiteral("cfg/a.cfg"), "a");
        Apply(QStringLiteral("<files><rename dir='cfg/' newname='b.cfg'>a.cfg</rename></files>"));
        QCOMPARE(View->Log, QStringList({"a.cfg renamed to b.cfg"}));
        QCOMPARE(ReadFile(Base + QStringLiteral("cfg/b.cfg")), QByteArray("a"));
        QVERIFY(!QFile::exists(Base + QStringLiteral("cfg/a.cfg")));
    }

    // POSIX rename would silently replace b.cfg, so the refusal has to come from the action. Both
    // files keep their contents, the platform's "already exists" code is logged, and the section
    // does not count as failed, unlike a download that goes wrong.
    void renameOntoAnExistingName() {
        WriteFile(Base + QStringLiteral("a.cfg"), "a");
        WriteFile(Base + QStringLiteral("b.cfg"), "b");
        Apply(QStringLiteral("<files><rename newname='b.cfg'>a.cfg</rename></files>"));
        QCOMPARE(
            View->Log,
            QStringList(
                {QStringLiteral("a.cfg renaming error %1").arg(vrx::SystemCode::AlreadyExists)}));
        QCOMPARE(ReadFile(Base + QStringLiteral("a.cfg")), QByteArray("a"));
        QCOMPARE(ReadFile(Base + QStringLiteral("b.cfg")), QByteArray("b"));
        QVERIFY(!Outcome.Failed);
    }

    // rename is for files. A missing source and a real folder are both passed over without a word,
    // whereas rendir logs an error for a missing source.
    void renameOfNoFileIsSilent_data() {
        QTest::addColumn<bool>("folder");
        QTest::newRow("missing") << false;
        QTest::newRow("a folder") << true;
    }

    void renameOfNoFileIsSilent() {
        QFETCH(bool, folder);
        if (folder) {
            QVERIFY(QDir().mkpath(Base + QStringLiteral("a")));
        }
        Apply(QStringLiteral("<files><rename newname='b'>a</rename></files>"));
        QCOMPARE(View->Log, QStringList());
        // The new name must not have come into being, which for the folder row proves that the
        // folder was left where it was.
        QVERIFY(!QFile::exists(Base + QStringLiteral("b")));
    }

    // --- "crdir" ---

    void createFolder_data() {
        // An empty log column means the action is expected to stay silent. The error rows end in
        // the system's error number, so they are built from constants and not written out as text.
        QTest::addColumn<QString>("xml");
        QTest::addColumn<QStringList>("log");
        QTest::newRow("new") << "<crdir>maps</crdir>" << QStringList{"maps folder created."};
        QTest::newRow("existing") << "<crdir>basevrx</crdir>" << QStringList();
        // crdir makes a single level and does not create the missing parent.
        QTest::newRow("parent missing")
            << "<crdir dir='no/'>maps</crdir>"
            << QStringList{QStringLiteral("maps folder create error %1").arg(ENOENT)};
        // The system reports the same code for an existing folder and for a file of that name, so
        // the action must tell them apart: the folder is fine and silent, the file is an error.
        QTest::newRow("a file in the way")
            << "<crdir>file.txt</crdir>"
            << QStringList{QStringLiteral("file.txt folder create error %1")
                               .arg(vrx::SystemCode::AlreadyExists)};
    }

    // The folder and the file are made for every row, though each row uses at most one of them.
    // Errors from crdir are logged but leave Outcome.Failed false.
    void createFolder() {
        QFETCH(QString, xml);
        QFETCH(QStringList, log);
        QVERIFY(QDir().mkpath(Base + QStringLiteral("basevrx")));
        WriteFile(Base + QStringLiteral("file.txt"), "f");
        Apply(QStringLiteral("<files>") + xml + QStringLiteral("</files>"));
        QCOMPARE(View->Log, log);
        QVERIFY(!Outcome.Failed);
    }

    // --- "rendir" ---

    void renameFolder_data() {
        // "present" and "absent" are paths below the base folder that show which way the rename
        // went. In the rows that expect an error they show that nothing moved.
        QTest::addColumn<QString>("xml");
        QTest::addColumn<QStringList>("log");
        QTest::addColumn<QString>("present");
        QTest::addColumn<QString>("absent");
        QTest::newRow("folder") << "<rendir newname='skins'>oldskins</rendir>"
                                << QStringList{"oldskins renamed to skins"} << "skins/s.tga"
                                << "oldskins";
        // rendir moves a plain file too, although rename does not move a folder.
        QTest::newRow("a file") << "<rendir newname='b.txt'>a.txt</rendir>"
                                << QStringList{"a.txt renamed to b.txt"} << "b.txt"
                                << "a.txt";
        QTest::newRow("missing")
            << "<rendir newname='x'>ghost</rendir>"
            << QStringList{QStringLiteral("ghost renaming error %1").arg(ENOENT)} << "oldskins"
            << "x";
        // POSIX rename would replace an empty folder without complaint, so this row checks that
        // the action refuses any existing target. The "absent" path would exist if the contents
        // had moved.
        QTest::newRow("onto an empty folder")
            << "<rendir newname='empty'>oldskins</rendir>"
            << QStringList{QStringLiteral("oldskins renaming error %1")
                               .arg(vrx::SystemCode::AlreadyExists)}
            << "oldskins/s.tga"
            << "empty/s.tga";
    }

    // All rows start from the same tree: a folder with a file in it, a plain file and an empty
    // folder to collide with.
    void renameFolder() {
        QFETCH(QString, xml);
        QFETCH(QStringList, log);
        QFETCH(QString, present);
        QFETCH(QString, absent);
        WriteFile(Base + QStringLiteral("oldskins/s.tga"), "s");
        WriteFile(Base + QStringLiteral("a.txt"), "a");
        QVERIFY(QDir().mkpath(Base + QStringLiteral("empty")));
        Apply(QStringLiteral("<files>") + xml + QStringLiteral("</files>"));
        QCOMPARE(View->Log, log);
        QVERIFY(QFileInfo::exists(Base + present));
        QVERIFY(!QFileInfo::exists(Base + absent));
    }

    // --- "remdir" and DeleteTree ---

    void removeNestedTree() {
        // The tree mixes what a simple walk tends to miss: a hidden file, two levels of nesting
        // and an empty folder. Any one left behind would keep its parent from being removed.
        WriteFile(Base + QStringLiteral("old/a.txt"), "a");
        WriteFile(Base + QStringLiteral("old/.hidden"), "h");
        WriteFile(Base + QStringLiteral("old/sub/b.txt"), "b");
        WriteFile(Base + QStringLiteral("old/sub/deeper/c.txt"), "c");
        QVERIFY(QDir().mkpath(Base + QStringLiteral("old/sub/empty")));
        // Two links lead out of the tree, one to a folder and one to a file. The walk must remove
        // the links themselves; going into the first would empty outside/, which the last two
        // checks would reveal.
        VRX_LINK_OR_SKIP(Outside, Base + QStringLiteral("old/sub/out"));
        VRX_LINK_OR_SKIP(Outside + QStringLiteral("secret.txt"),
                         Base + QStringLiteral("old/sub/secret"));
        Apply(QStringLiteral("<files><remdir>old</remdir></files>"));
        QCOMPARE(View->Log, QStringList({"old folder deleted."}));
        QVERIFY(!QFileInfo::exists(Base + QStringLiteral("old")));
        QCOMPARE(ReadFile(Outside + QStringLiteral("secret.txt")), Secret);
        QVERIFY(QFileInfo(Outside).isDir());
    }

    // The code column is the system error expected at the end of the log line. It depends on the
    // platform and on the kind of entry, so each branch lists its own rows.
    void removeStopsAtAnEntryThatFails_data() {
        QTest::addColumn<QString>("blocker");
        QTest::addColumn<int>("code");
#ifdef Q_OS_WIN // a read-only mark guards a file from deletion, a folder's guards nothing
        QTest::newRow("read-only file") << "old/sub/locked.txt" << int(ERROR_ACCESS_DENIED);
#else
        QTest::newRow("read-only file") << "old/sub/locked.txt" << EACCES;
        QTest::newRow("read-only folder") << "old/sub/locked" << EISDIR;
#endif
    }

    // remdir is given a tree that holds one entry it cannot remove. Such an error is logged and
    // the tree stays, but the section is not marked as failed.
    void removeStopsAtAnEntryThatFails() {
        QFETCH(QString, blocker);
        QFETCH(int, code);
        const QString path = Base + blocker;
        // The ending of the path decides what is made: "old/sub/locked.txt" becomes a file and
        // "old/sub/locked" a folder.
        if (blocker.endsWith(QLatin1String(".txt"))) {
            WriteFile(path, "locked");
        } else {
            QVERIFY(QDir().mkpath(path));
        }
        QVERIFY(MakeReadOnly(path));
        Apply(QStringLiteral("<files><remdir dir='old/'>sub</remdir></files>"));
        // The line names the folder the element asked for, not the entry that blocked it. With a
        // base of /tmp/x/install/ and code 13 it reads "sub folder delete error
        // /tmp/x/install/old/sub - 13".
        QCOMPARE(
            View->Log,
            QStringList(
                {QStringLiteral("sub folder delete error %1old/sub - %2").arg(Base).arg(code)}));
        QVERIFY(QFileInfo::exists(path));
        QVERIFY(QFileInfo(Base + QStringLiteral("old/sub")).isDir());
        QVERIFY(!Outcome.Failed);
    }

    // remdir passes over a missing folder and over a plain file of that name. The file must
    // survive, since removing files is left to delete.
    void removeMissingFolderIsSilent() {
        WriteFile(Base + QStringLiteral("file"), "f");
        Apply(QStringLiteral("<files><remdir>none</remdir><remdir>file</remdir></files>"));
        QCOMPARE(View->Log, QStringList());
        QVERIFY(QFile::exists(Base + QStringLiteral("file")));
    }

    // A linked folder is removed as a link: what it points to is not part of the tree, however
    // the element names it.
    void removeALinkedFolderRemovesTheLinkOnly_data() {
        // The rows spell the same link in different ways. The line column shows the element's name
        // as logged, after backslashes have become slashes.
        QTest::addColumn<QString>("xml");
        QTest::addColumn<QString>("line");
        QTest::newRow("plain name") << "<remdir>maps</remdir>"
                                    << "maps folder deleted.";
        // On POSIX systems a trailing slash makes a path resolve to the link's target. The action
        // therefore has to drop it before it looks at the entry, or it would take the link for a
        // real folder.
        QTest::newRow("trailing separator") << "<remdir>maps/</remdir>"
                                            << "maps/ folder deleted.";
        QTest::newRow("trailing backslash") << "<remdir>maps\\</remdir>"
                                            << "maps/ folder deleted.";
        QTest::newRow(". segment") << "<remdir>maps/.</remdir>"
                                   << "maps/. folder deleted.";
        // The name is empty, so the path is the dir alone and the log line begins with a blank
        // where the name would stand.
        QTest::newRow("empty name below it") << "<remdir dir='maps/'/>"
                                             << " folder deleted.";
    }

    void removeALinkedFolderRemovesTheLinkOnly() {
        QFETCH(QString, xml);
        QFETCH(QString, line);
        VRX_LINK_OR_SKIP(Root->filePath(QStringLiteral("outside")), Base + QStringLiteral("maps"));
        Apply(QStringLiteral("<files>") + xml + QStringLiteral("</files>"));
        QCOMPARE(View->Log, QStringList{line});
        QVERIFY(!QFileInfo(Base + QStringLiteral("maps")).isSymLink());
        QCOMPARE(ReadFile(Outside + QStringLiteral("secret.txt")), Secret);
        QVERIFY(!Outcome.Failed);
    }

    // The second argument of DeleteTree says whether to stop at the first failure, the third
    // whether the root folder goes too; the tests below turn each of them off. A plain file, a
    // missing path and a link to a folder are no trees, so the call returns false and touches
    // nothing.
    void deleteTreeOnNoDirectory() {
        WriteFile(Base + QStringLiteral("plain"), "p");
        QVERIFY(!vrx::DeleteTree(Base + QStringLiteral("plain/"), true, true));
        QVERIFY(!vrx::DeleteTree(Base + QStringLiteral("missing/"), true, true));
        QVERIFY(QFile::exists(Base + QStringLiteral("plain")));
        // A link to a folder is not a folder of the tree: nothing behind it is touched.
        VRX_LINK_OR_SKIP(Root->filePath(QStringLiteral("outside")), Base + QStringLiteral("link"));
        QVERIFY(!vrx::DeleteTree(Base + QStringLiteral("link/"), false, true));
        QCOMPARE(ReadFile(Outside + QStringLiteral("secret.txt")), Secret);
    }

    // Here the link sits inside the tree, not at its root. It is removed as an entry of its own
    // and does not stop the call from succeeding.
    void deleteTreeRemovesLinksWithoutFollowing() {
        WriteFile(Base + QStringLiteral("t/a"), "a");
        VRX_LINK_OR_SKIP(Root->filePath(QStringLiteral("outside")), Base + QStringLiteral("t/d"));
        QVERIFY(vrx::DeleteTree(Base + QStringLiteral("t/"), true, true));
        QVERIFY(!QFileInfo::exists(Base + QStringLiteral("t")));
        QCOMPARE(ReadFile(Outside + QStringLiteral("secret.txt")), Secret);
    }

    // With the last argument false the contents go, subfolders included, but the folder itself
    // stays.
    void deleteTreeCanKeepTheRoot() {
        WriteFile(Base + QStringLiteral("t/a"), "a");
        WriteFile(Base + QStringLiteral("t/s/b"), "b");
        QVERIFY(vrx::DeleteTree(Base + QStringLiteral("t/"), true, false));
        QVERIFY(QFileInfo(Base + QStringLiteral("t")).isDir());
        // The filter is spelled out because the default one of isEmpty leaves out hidden entries
        // and would call a folder with a dot file empty.
        QVERIFY(
            QDir(Base + QStringLiteral("t"))
                .isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot));
    }

    void deleteTreeWithoutStopGoesOn() {
        // Only one entry fails and it is handled first or not: either way everything else
        // goes, since the walk does not stop.
        WriteFile(Base + QStringLiteral("t/locked"), "l");
        QVERIFY(MakeReadOnly(Base + QStringLiteral("t/locked")));
        for (const char *name : {"a", "b", "c", "d"}) {
            WriteFile(Base + QStringLiteral("t/s/") + QLatin1String(name), "x");
        }
        // The result is not checked here; the test is about what remains. The root stays as well,
        // since it still holds the locked file.
        vrx::DeleteTree(Base + QStringLiteral("t/"), false, true);
        QVERIFY(QFile::exists(Base + QStringLiteral("t/locked")));
        QVERIFY(!QFileInfo::exists(Base + QStringLiteral("t/s")));
    }

    // --- paths that would leave the base folder ---

    void unsafePathsAreRefused_data() {
        // The rows cover dir, name, newname and url for the various actions. When the text alone
        // gives a path away, the log shows that attribute exactly as written, backslashes
        // included.
        QTest::addColumn<QString>("xml");
        QTest::addColumn<QString>("shown"); // after "Error: Unsafe path in update: "
        // ROOT stands for the temporary folder that holds install/ and outside/.
        QTest::newRow("dir climbing out") << "<delete dir='../outside/'>secret.txt</delete>"
                                          << "../outside/";
        QTest::newRow("dir climbing out with backslashes")
            << "<delete dir='..\\outside\\'>secret.txt</delete>"
            << "..\\outside\\";
        QTest::newRow("name climbing out") << "<delete>../outside/secret.txt</delete>"
                                           << "../outside/secret.txt";
        QTest::newRow("mixed separators") << "<delete>sub\\../..\\outside/secret.txt</delete>"
                                          << "sub\\../..\\outside/secret.txt";
        // Refused although it would resolve to install/a.txt. Any ".." step is rejected as such,
        // so no one has to work out where it ends.
        QTest::newRow("a .. that stays inside") << "<delete>sub/../a.txt</delete>"
                                                << "sub/../a.txt";
        QTest::newRow("bare ..") << "<remdir dir='..'>outside</remdir>"
                                 << "..";
        QTest::newRow("absolute name") << "<delete>ROOT/outside/secret.txt</delete>"
                                       << "ROOT/outside/secret.txt";
        QTest::newRow("absolute dir") << "<delete dir='ROOT/outside/'>secret.txt</delete>"
                                      << "ROOT/outside/";
        QTest::newRow("backslash root") << "<delete>\\outside\\secret.txt</delete>"
                                        << "\\outside\\secret.txt";
        // Drive letters are refused on Unix too, where "C:" could be an ordinary name, so a
        // manifest is judged alike on all platforms. On Windows "c:new" is relative to the current
        // folder of that drive and need not be below the base folder.
        QTest::newRow("drive letter dir") << "<crdir dir='C:\\'>new</crdir>"
                                          << "C:\\";
        QTest::newRow("drive letter name") << "<crdir>c:new</crdir>"
                                           << "c:new";
        // A rename has two paths, and either may be the bad one. This row and the next check that
        // both ends are examined and that the offending one is named in the log.
        QTest::newRow("rename out") << "<rename newname='../outside/a.txt'>a.txt</rename>"
                                    << "../outside/a.txt";
        QTest::newRow("rename in") << "<rename newname='a.txt'>../outside/secret.txt</rename>"
                                   << "../outside/secret.txt";
        QTest::newRow("rendir out") << "<rendir newname='..\\moved'>sub</rendir>"
                                    << "..\\moved";
        QTest::newRow("crdir out") << "<crdir>../new</crdir>"
                                   << "../new";
        QTest::newRow("file name out") << "<file>../outside/secret.txt</file>"
                                       << "../outside/secret.txt";
        QTest::newRow("file dir out") << "<file dir='../outside/'>secret.txt</file>"
                                      << "../outside/";
        // The url is held to the same rules as a path on disk: "../../" would climb above
        // /files/update/ on the server, although the file's place on disk is fine.
        QTest::newRow("file url climbing") << "<file url='../../'>x.dat</file>"
                                           << "../../";
        QTest::newRow("file url absolute") << "<file url='/etc/'>x.dat</file>"
                                           << "/etc/";
        QTest::newRow("file url with scheme") << "<file url='http://elsewhere/'>x.dat</file>"
                                              << "http://elsewhere/";
        // An empty dir and an empty name add up to the base folder, and removing it would take the
        // whole installation. This is found on the joined path, so the log shows that full path:
        // "BASE./." is the base, then dir "./", then name ".".
        QTest::newRow("remdir of the base folder itself") << "<remdir/>"
                                                          << "BASE";
        QTest::newRow("remdir of the base folder as .") << "<remdir dir='./'>.</remdir>"
                                                        << "BASE./.";
    }

    // The refusals are expected to come before any disk change or request, and to leave the
    // section running.
    void unsafePathsAreRefused() {
        QFETCH(QString, xml);
        QFETCH(QString, shown);
        // The placeholders are needed because Qt Test calls the _data slot before init, when there
        // is no temporary folder yet. The real paths can be filled in only here.
        xml.replace(QLatin1String("ROOT"), Root->path());
        shown.replace(QLatin1String("ROOT"), Root->path());
        shown.replace(QLatin1String("BASE"), Base);
        WriteFile(Base + QStringLiteral("a.txt"), "a");
        WriteFile(Base + QStringLiteral("sub/a.txt"), "sub a");
        // Both files are really on offer. If a check were missing, the download would succeed and
        // overwrite something, and would not hide behind a 404.
        Server->Serve(QStringLiteral("/files/update/x.dat"), "xx");
        Server->Serve(QStringLiteral("/files/update/secret.txt"), "overwritten");
        // The extra crdir shows that a refused element does not end the section: its line must
        // follow "Update failed.".
        Apply(QStringLiteral("<files>") + xml + QStringLiteral("<crdir>after</crdir></files>"));
        QCOMPARE(View->Log, QStringList({QStringLiteral("Error: Unsafe path in update: ") + shown,
                                         "Update failed.", "after folder created."}));
        QVERIFY(Outcome.Failed);
        QVERIFY(View->ButtonEnabled);
        QVERIFY(Server->Requests().isEmpty());
        QCOMPARE(ReadFile(Outside + QStringLiteral("secret.txt")), Secret);
        QCOMPARE(ReadFile(Base + QStringLiteral("a.txt")), QByteArray("a"));
        QCOMPARE(ReadFile(Base + QStringLiteral("sub/a.txt")), QByteArray("sub a"));
        // new and moved would land beside install/ if the crdir or rendir row climbed out, so they
        // are looked for there.
        QVERIFY(!QFileInfo::exists(Root->filePath(QStringLiteral("new"))));
        QVERIFY(!QFileInfo::exists(Root->filePath(QStringLiteral("moved"))));
        QVERIFY(QFileInfo(Base + QStringLiteral("sub")).isDir());
    }

    // Nothing in the text of these paths is wrong; only following the links on disk shows that
    // they leave the base folder. out/secret.txt, for instance, resolves to outside/secret.txt.
    // The log therefore gives the full joined path and not the attribute.
    void linksDoNotLeadOut_data() {
        QTest::addColumn<QString>("xml");
        QTest::addColumn<QString>("shown"); // relative to the base folder
        QTest::newRow("delete through a linked folder") << "<delete dir='out/'>secret.txt</delete>"
                                                        << "out/secret.txt";
        QTest::newRow("download into a linked folder") << "<file dir='out/'>secret.txt</file>"
                                                       << "out/secret.txt";
        QTest::newRow("download onto a link") << "<file>secret-link</file>"
                                              << "secret-link";
        // The link's target does not exist, so an existence check through the link says no.
        // Opening it for writing would still create outside/not-yet.txt, which is why the link
        // itself must be noticed.
        QTest::newRow("download onto a dangling link") << "<file>dangling</file>"
                                                       << "dangling";
        QTest::newRow("crdir through a linked folder") << "<crdir dir='out\\'>new</crdir>"
                                                       << "out/new";
        // The source is an ordinary file inside the base folder, and just the new name passes
        // through the link, so the target needs the same check as the source.
        QTest::newRow("rename out through a linked folder")
            << "<rename newname='out/a.txt'>a.txt</rename>"
            << "out/a.txt";
        QTest::newRow("rendir below a linked folder") << "<rendir dir='out/'>inner</rendir>"
                                                      << "out/inner";
        QTest::newRow("remdir below a linked folder") << "<remdir dir='out/'>inner</remdir>"
                                                      << "out/inner";
    }

    // All three links are made for every row, so where links cannot be made each row is skipped.
    void linksDoNotLeadOut() {
        QFETCH(QString, xml);
        QFETCH(QString, shown);
        WriteFile(Base + QStringLiteral("a.txt"), "a");
        WriteFile(Outside + QStringLiteral("inner/keep.txt"), "keep");
        VRX_LINK_OR_SKIP(Root->filePath(QStringLiteral("outside")), Base + QStringLiteral("out"));
        VRX_LINK_OR_SKIP(Outside + QStringLiteral("secret.txt"),
                         Base + QStringLiteral("secret-link"));
        VRX_LINK_OR_SKIP(Outside + QStringLiteral("not-yet.txt"),
                         Base + QStringLiteral("dangling"));
        // Served under the names that the download rows ask for, so a write through a link would
        // change the contents compared below.
        Server->Serve(QStringLiteral("/files/update/secret.txt"), "overwritten");
        Server->Serve(QStringLiteral("/files/update/secret-link"), "overwritten");
        Server->Serve(QStringLiteral("/files/update/dangling"), "overwritten");
        Apply(QStringLiteral("<files>") + xml + QStringLiteral("</files>"));
        QCOMPARE(View->Log,
                 QStringList({QStringLiteral("Error: Unsafe path in update: ") + Base + shown,
                              "Update failed."}));
        QVERIFY(Outcome.Failed);
        QCOMPARE(ReadFile(Outside + QStringLiteral("secret.txt")), Secret);
        QCOMPARE(ReadFile(Outside + QStringLiteral("inner/keep.txt")), QByteArray("keep"));
        QVERIFY(!QFileInfo::exists(Outside + QStringLiteral("new")));
        QVERIFY(!QFileInfo::exists(Outside + QStringLiteral("a.txt")));
        QVERIFY(!QFileInfo::exists(Outside + QStringLiteral("not-yet.txt")));
        QVERIFY(Server->Requests().isEmpty());
    }

    // Being a link is no reason for refusal; where it ends is. maps leads to data/maps, still
    // below the base folder, so both a download and a new folder go through it and end up there.
    void linksThatStayInsideAreFollowed() {
        QVERIFY(QDir().mkpath(Base + QStringLiteral("data/maps")));
        VRX_LINK_OR_SKIP(Base + QStringLiteral("data/maps"), Base + QStringLiteral("maps"));
        Server->Serve(QStringLiteral("/files/update/arena.map"), "arena");
        Apply(QStringLiteral("<files><file dir='maps/'>arena.map</file>"
                             "<crdir dir='maps/'>sub</crdir></files>"));
        QCOMPARE(ReadFile(Base + QStringLiteral("data/maps/arena.map")), QByteArray("arena"));
        QVERIFY(QFileInfo(Base + QStringLiteral("data/maps/sub")).isDir());
        QVERIFY(!Outcome.Failed);
    }

    // A folder walked to once for a run of files is walked to again once the section moves or
    // removes it, or the link that led to it: the next file goes where its path leads now.
    void filesFollowTheSectionsOwnFolderChanges_data() {
        QTest::addColumn<QString>("xml");
        QTest::addColumn<QStringList>("present");
        QTest::addColumn<QStringList>("absent");
        const QString before = QStringLiteral("<file dir='levels/'>a.map</file>");
        const QString after = QStringLiteral("<file dir='levels/'>b.map</file>");
        // The first file goes into levels/, which then becomes old/, so the second needs a new
        // levels/. Had the section kept using the folder it first opened, b.map would have landed
        // in old/, which is what "absent" checks.
        QTest::newRow("folder renamed")
            << before + "<rendir newname='old'>levels</rendir>" + after
            << QStringList{"old/a.map", "levels/b.map"} << QStringList{"old/b.map"};
        QTest::newRow("folder removed")
            << before + "<remdir>levels</remdir>" + after << QStringList{"levels/b.map"}
            << QStringList{"levels/a.map"};
        // The first file passes through the link into levels/. With the link gone, linked/ is made
        // anew as a real folder, and b.map must go there and not into levels/.
        QTest::newRow("link to it deleted")
            << "<file dir='linked/'>a.map</file><delete>linked</delete>"
               "<file dir='linked/'>b.map</file>"
            << QStringList{"levels/a.map", "linked/b.map"} << QStringList{"levels/b.map"};
        // rename is silent for a real folder but does move a link to one. Otherwise linked/ would
        // still lead to levels/ and b.map would turn up there.
        QTest::newRow("link to it renamed")
            << "<file dir='linked/'>a.map</file><rename newname='old'>linked</rename>"
               "<file dir='linked/'>b.map</file>"
            << QStringList{"levels/a.map", "linked/b.map"} << QStringList{"levels/b.map"};
    }

    void filesFollowTheSectionsOwnFolderChanges() {
        QFETCH(QString, xml);
        QFETCH(QStringList, present);
        QFETCH(QStringList, absent);
        QVERIFY(QDir().mkpath(Base + QStringLiteral("levels")));
        // The link is made just for the rows that name it, so the other two still run where links
        // cannot be made.
        if (xml.contains(QStringLiteral("linked"))) {
            VRX_LINK_OR_SKIP(Base + QStringLiteral("levels"), Base + QStringLiteral("linked"));
        }
        Server->Serve(QStringLiteral("/files/update/a.map"), "map a");
        Server->Serve(QStringLiteral("/files/update/b.map"), "map b");
        Apply(QStringLiteral("<files>") + xml + QStringLiteral("</files>"));
        const QString log = View->Log.join(u'\n');
        QVERIFY2(!Outcome.Failed, qPrintable(log));
        for (const QString &path : present) {
            QVERIFY2(QFileInfo::exists(Base + path), qPrintable(path + u'\n' + log));
        }
        for (const QString &path : absent) {
            QVERIFY2(!QFileInfo::exists(Base + path), qPrintable(path + u'\n' + log));
        }
        // Holds for each row: the second file makes levels/ again after the rename or the removal,
        // and the link rows never touch the folder itself.
        QVERIFY(QFileInfo(Base + QStringLiteral("levels")).isDir());
    }

    // A file whose turn comes after actions that make, move or remove its folder is judged as
    // those actions left the disk, however early it was first looked at for the fetch ahead.
    void filesAreJudgedAsTheActionsBeforeThemLeftTheDisk_data() {
        // The log line of a finished download. The served body "map a" has 5 bytes, which shows as
        // 0 Kb.
        const QString shown = QStringLiteral("Downloading: a.map (0 Kb)");
        QTest::addColumn<QString>("xml");
        QTest::addColumn<QStringList>("log"); // "%1" stands for the base folder
        QTest::addColumn<QString>("written"); // relative to the base folder; empty: none
        // No second folder line may appear: by the time the file has its turn, maps/ is there. A
        // verdict kept from an earlier look, when it was missing, would add one.
        QTest::newRow("folder made") << "<crdir>maps</crdir><file dir='maps/'>a.map</file>"
                                     << QStringList{"maps folder created.", shown} << "maps/a.map";
        QTest::newRow("folder moved into place")
            << "<rendir newname='maps'>new</rendir><file dir='maps/'>a.map</file>"
            << QStringList{"new renamed to maps", shown} << "maps/a.map";
        // The reverse case: old/ exists when the section begins but is gone at the file's turn, so
        // it must be made again and logged with its full path.
        QTest::newRow("folder removed")
            << "<remdir>old</remdir><file dir='old/'>a.map</file>"
            << QStringList{"old folder deleted.", "%1old/ folder created.", shown} << "old/a.map";
        // basevrx/vrxsetup.ini is refused once basevrx/ exists, even though the section has only
        // just made that folder. The empty last column stands for a failed outcome with nothing
        // written.
        QTest::newRow("settings folder made")
            << "<crdir>basevrx</crdir><file dir='basevrx/'>vrxsetup.ini</file>"
            << QStringList{"basevrx folder created.",
                           "Error: Unsafe path in update: %1basevrx/vrxsetup.ini", "Update failed."}
            << QString();
    }

    void filesAreJudgedAsTheActionsBeforeThemLeftTheDisk() {
        QFETCH(QString, xml);
        QFETCH(QStringList, log);
        QFETCH(QString, written);
        WriteFile(Base + QStringLiteral("Launcher.exe"), "running launcher");
        QVERIFY(QDir().mkpath(Base + QStringLiteral("new")));
        WriteFile(Base + QStringLiteral("old/a.map"), "old map");
        Server->Serve(QStringLiteral("/files/update/a.map"), "map a");
        Server->Serve(QStringLiteral("/files/update/vrxsetup.ini"), "planted");

        Apply(QStringLiteral("<files>") + xml + QStringLiteral("</files>"));

        // The base folder is not known until init has run, which is after the rows were made, so
        // it is put into the expected lines here.
        for (QString &line : log) {
            line.replace(QStringLiteral("%1"), Base);
        }
        QCOMPARE(View->Log, log);
        // An empty "written" doubles as the sign that the row expects a failure.
        QCOMPARE(Outcome.Failed, written.isEmpty());
        if (!written.isEmpty()) {
            QCOMPARE(ReadFile(Base + written), QByteArray("map a"));
        }
        QVERIFY(!QFileInfo::exists(Base + QStringLiteral("basevrx/vrxsetup.ini")));
    }

    // The server is asked for exactly the segments the manifest names: nothing in them is
    // decoded on the way into a step out of the update folder, a query or a fragment.
    void urlSegmentsAreSentAsWritten_data() {
        QTest::addColumn<QString>("xml");
        QTest::addColumn<QByteArray>("target");
        // The percent sign itself is encoded, so %2e becomes %252e. A server that decodes once
        // gets back the literal text %2e%2e and not two dots.
        QTest::newRow("encoded dots")
            << "<file url='%2e%2e/'>x.dat</file>" << QByteArray("/files/update/%252e%252e/x.dat");
        QTest::newRow("encoded dots in the name")
            << "<file>%2e%2e%2fx.dat</file>" << QByteArray("/files/update/%252e%252e%252fx.dat");
        // Characters that would end the path are encoded: '#' as %23 here and '?' as %3F in the
        // next row. The '=' in that row stays, since it has no special meaning within a path.
        QTest::newRow("fragment") << "<file url='a#b/'>x.dat</file>"
                                  << QByteArray("/files/update/a%23b/x.dat");
        QTest::newRow("query") << "<file url='q?x=1/'>x.dat</file>"
                               << QByteArray("/files/update/q%3Fx=1/x.dat");
        QTest::newRow("blank") << "<file>my map.bsp</file>"
                               << QByteArray("/files/update/my%20map.bsp");
    }

    void urlSegmentsAreSentAsWritten() {
        QFETCH(QString, xml);
        QFETCH(QByteArray, target);
        // Nothing is served, so the download ends in a 404. The test is about the request line
        // alone and does not look at the outcome.
        Apply(QStringLiteral("<files>") + xml + QStringLiteral("</files>"));
        QCOMPARE(Server->Requests().size(), 1);
        QCOMPARE(Server->Requests().constFirst().Target, target);
    }

    // --- the launcher's own files ---

    // Judged by what the path really names: no spelling, no rename into the name, no folder
    // above them reaches the launcher, its copies, its script or its settings.
    void ownFilesAreOutOfReach_data() {
        QTest::addColumn<QString>("xml");
        QTest::addColumn<QString>("shown"); // relative to the base folder
        // The expected path keeps the spelling of the element, with dir and name joined and
        // backslashes turned into slashes: dir '.\' gives "./Launcher.exe". The file is recognised
        // in spite of that spelling.
        QTest::newRow("delete the launcher") << "<delete>Launcher.exe</delete>"
                                             << "Launcher.exe";
        QTest::newRow("delete it through ./") << "<delete dir='./'>Launcher.exe</delete>"
                                              << "./Launcher.exe";
        QTest::newRow("delete it through .\\") << "<delete dir='.\\'>Launcher.exe</delete>"
                                               << "./Launcher.exe";
        QTest::newRow("delete ./Launcher.exe") << "<delete>./Launcher.exe</delete>"
                                               << "./Launcher.exe";
        // The source may be renamed freely, so the refusal comes from the new name, and that is
        // the path shown.
        QTest::newRow("rename another file into its name")
            << "<rename newname='Launcher.exe'>VRX.exe</rename>"
            << "Launcher.exe";
        QTest::newRow("rename it away") << "<rename newname='old.exe'>Launcher.exe</rename>"
                                        << "Launcher.exe";
        QTest::newRow("rendir into its name") << "<rendir newname='Launcher.exe'>VRX.exe</rendir>"
                                              << "Launcher.exe";
        // Launcher.exe_ is not on disk in this test, nor are the names in the rows that follow it
        // down to vrxupdate.xml. These names are refused even while no such file exists, for
        // downloads and for folders alike.
        QTest::newRow("file onto the staged copy") << "<file>Launcher.exe_</file>"
                                                   << "Launcher.exe_";
        QTest::newRow("folder in the staged copy's place") << "<crdir>Launcher.exe_</crdir>"
                                                           << "Launcher.exe_";
        QTest::newRow("file onto the backup") << "<file>Launcher.exe~</file>"
                                              << "Launcher.exe~";
        QTest::newRow("file onto the hand-off script") << "<file>update.bat</file>"
                                                       << "update.bat";
        QTest::newRow("file onto the tidy-end record") << "<file>Launcher.tidy</file>"
                                                       << "Launcher.tidy";
        QTest::newRow("file onto a stray manifest") << "<file>vrxupdate.xml</file>"
                                                    << "vrxupdate.xml";
        QTest::newRow("file onto the settings") << "<file dir='basevrx/'>vrxsetup.ini</file>"
                                                << "basevrx/vrxsetup.ini";
        QTest::newRow("delete the settings") << "<delete>basevrx/vrxsetup.ini</delete>"
                                             << "basevrx/vrxsetup.ini";
        QTest::newRow("rename the settings away")
            << "<rename dir='basevrx\\' newname='x.ini'>vrxsetup.ini</rename>"
            << "basevrx/vrxsetup.ini";
        // The element names the folder and not the settings file, but removing or moving the
        // folder would take the file with it. The folder is out of reach for that reason.
        QTest::newRow("remove the settings' folder") << "<remdir>basevrx</remdir>"
                                                     << "basevrx";
        QTest::newRow("move the settings' folder") << "<rendir newname='b'>basevrx</rendir>"
                                                   << "basevrx";
        // cfg is a link to basevrx, so neither part of the path spells the settings folder. It is
        // found by where the link leads.
        QTest::newRow("settings through a linked folder") << "<file dir='cfg/'>vrxsetup.ini</file>"
                                                          << "cfg/vrxsetup.ini";
    }

    // Each row must give the same two log lines and leave the tree and the server untouched.
    void ownFilesAreOutOfReach() {
        QFETCH(QString, xml);
        QFETCH(QString, shown);
        const QByteArray settings = "[LAUNCHER]\r\nUpdateKey=trusted\r\n";
        WriteFile(Base + QStringLiteral("Launcher.exe"), "running launcher");
        WriteFile(Base + QStringLiteral("VRX.exe"), "game");
        WriteFile(Base + QStringLiteral("basevrx/vrxsetup.ini"), settings);
        VRX_LINK_OR_SKIP(Base + QStringLiteral("basevrx"), Base + QStringLiteral("cfg"));
        for (const char *name : {"Launcher.exe_", "Launcher.exe~", "update.bat", "vrxupdate.xml",
                                 "basevrx/vrxsetup.ini"}) {
            Server->Serve(QStringLiteral("/files/update/") + QLatin1String(name), "planted");
        }
        Server->Serve(QStringLiteral("/files/update/vrxsetup.ini"), "planted");
        // Taken just before the section runs and compared afterwards, so any entry made, removed
        // or renamed at the top level shows up. Changed contents are caught by reading the files
        // back.
        const QStringList before = QDir(Base).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);

        Apply(QStringLiteral("<files>") + xml + QStringLiteral("</files>"));

        QCOMPARE(View->Log,
                 QStringList({QStringLiteral("Error: Unsafe path in update: ") + Base + shown,
                              "Update failed."}));
        QVERIFY(Outcome.Failed);
        QCOMPARE(QDir(Base).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
        QCOMPARE(ReadFile(Base + QStringLiteral("Launcher.exe")), QByteArray("running launcher"));
        QCOMPARE(ReadFile(Base + QStringLiteral("VRX.exe")), QByteArray("game"));
        QCOMPARE(ReadFile(Base + QStringLiteral("basevrx/vrxsetup.ini")), settings);
        QVERIFY(Server->Requests().isEmpty());
    }

    // The launcher's folders are opened once for a run of files; a settings folder that the
    // section itself makes is the settings folder from then on, even for the file it is made for.
    void ownFilesStayOutOfReachAsTheSectionChangesFolders_data() {
        QTest::addColumn<QString>("xml");
        // Both of the first two rows make basevrx/ before the settings file has its turn. The last
        // row adds no element, so there the folder would first be made for the settings file
        // itself.
        QTest::newRow("made by crdir") << "<crdir>basevrx</crdir>";
        QTest::newRow("made for a file") << "<file dir='basevrx/'>x.txt</file>";
        QTest::newRow("made for the settings file itself") << QString();
    }

    void ownFilesStayOutOfReachAsTheSectionChangesFolders() {
        QFETCH(QString, xml);
        WriteFile(Base + QStringLiteral("Launcher.exe"), "running launcher");
        for (const char *name : {"a.txt", "b.txt", "x.txt", "vrxsetup.ini"}) {
            Server->Serve(QStringLiteral("/files/update/") + QLatin1String(name), "planted");
        }

        // The order is the point of the test: a.txt makes the launcher's folders be opened while
        // basevrx/ does not exist, then the folder may appear, and then the settings file must
        // still be refused. b.txt keeps the run of files going past it.
        Apply(QStringLiteral("<files><file>a.txt</file>") + xml +
              QStringLiteral("<file dir='basevrx/'>vrxsetup.ini</file><file>b.txt</file></files>"));

        QVERIFY(Outcome.Failed);
        // Looked up within the log and not compared as a whole, because the folder and download
        // lines differ from row to row.
        QVERIFY2(View->Log.contains(QStringLiteral("Error: Unsafe path in update: ") + Base +
                                    QStringLiteral("basevrx/vrxsetup.ini")),
                 qPrintable(View->Log.join(u'\n')));
        QVERIFY(!QFileInfo::exists(Base + QStringLiteral("basevrx/vrxsetup.ini")));
        QCOMPARE(ReadFile(Base + QStringLiteral("a.txt")), QByteArray("planted"));
    }

    // --- declared sizes and digests ---

    void unverifiedFilesAreRefused_data() {
        // With a signed manifest a file needs both a size and a digest, and the first three rows
        // lack one or both. An unsigned manifest may leave them out, as other tests here do, but a
        // value that is given must be well formed.
        QTest::addColumn<QString>("xml");
        QTest::addColumn<bool>("signedManifest");
        QTest::newRow("no facts under a key") << "<file>x.dat</file>" << true;
        QTest::newRow("size only under a key") << "<file size='2'>x.dat</file>" << true;
        // 64 hexadecimal digits are the right length for a SHA-256 digest, so this row is refused
        // for its missing size and not for a malformed digest.
        QTest::newRow("digest only under a key")
            << "<file sha256='" + QString(64, u'a') + "'>x.dat</file>" << true;
        QTest::newRow("malformed digest") << "<file size='2' sha256='abc'>x.dat</file>" << false;
        QTest::newRow("malformed size") << "<file size='-2'>x.dat</file>" << false;
        // The number equals the length of the served body "xx", and some number parsers take a
        // leading plus. The row checks that a size is digits and nothing else.
        QTest::newRow("size with a sign") << "<file size='+2'>x.dat</file>" << false;
    }

    // Apply always parses as unsigned, so this test builds its own reader in order to pass the
    // flag. As in Apply, NextSection has to succeed before the reader goes to StartUpdate.
    void unverifiedFilesAreRefused() {
        QFETCH(QString, xml);
        QFETCH(bool, signedManifest);
        Server->Serve(QStringLiteral("/files/update/x.dat"), "xx");
        const QByteArray manifest = "<update><files>" + xml.toUtf8() + "</files></update>";
        vrx::ManifestSections reader = vrx::Manifest::Parse(manifest, signedManifest).Sections();
        QVERIFY(reader.NextSection());

        Outcome = Actions->StartUpdate(reader, Base);

        // The line gives the bare file name. The file is refused before any request, so its
        // content plays no part even where it would match the declared size.
        QCOMPARE(View->Log,
                 QStringList({"Error: Unverified file in update: x.dat", "Update failed."}));
        QVERIFY(Outcome.Failed);
        QVERIFY(!QFile::exists(Base + QStringLiteral("x.dat")));
        QVERIFY(Server->Requests().isEmpty());
    }

    void linkedBaseFolderIsTrusted() {
        // A mod folder kept on another disk and linked in: its own paths are fine.
        const QString real = Root->filePath(QStringLiteral("elsewhere")) + u'/';
        QVERIFY(QDir().mkpath(real));
        // No trailing slash here, since this is the place where the link is made; the slash is
        // added when the path is passed on as the base folder.
        const QString linked = Base + QStringLiteral("Mods/zelkora");
        QVERIFY(QDir().mkpath(Base + QStringLiteral("Mods")));
        VRX_LINK_OR_SKIP(Root->filePath(QStringLiteral("elsewhere")), linked);
        Server->Serve(QStringLiteral("/files/update/zelkora/w.dat"), "weapons");
        // Links are judged relative to the base folder given to StartUpdate, and that folder may
        // itself be a link leading outside install/. The section element is zelmod here, and its
        // actions are applied just as those in files are.
        Apply(QStringLiteral("<zelmod><file url='zelkora/'>w.dat</file><crdir>skins</crdir>"
                             "</zelmod>"),
              linked + u'/');
        QCOMPARE(ReadFile(real + QStringLiteral("w.dat")), QByteArray("weapons"));
        QVERIFY(QFileInfo(real + QStringLiteral("skins")).isDir());
        QVERIFY(!Outcome.Failed);
    }

private:
    // Applies the one section the xml holds.
    void Apply(const QString &xml, const QString &base = QString()) {
        Apply(*Actions, xml, base);
    }
    // Takes the actions to use, for tests that bring their own downloader. A failed QVERIFY in
    // here returns from this helper and not from the test, which then runs on with the Outcome it
    // had before.
    void Apply(vrx::UpdateActions &actions, const QString &xml, const QString &base = QString()) {
        const QByteArray manifest = "<update>" + xml.toUtf8() + "</update>";
        vrx::ManifestSections reader = vrx::Manifest::Parse(manifest, false).Sections();
        QVERIFY(reader.NextSection());
        // A null base means the argument was left out and the installation folder is used; an
        // empty but non-null string would be passed on as it is. If StartUpdate throws, Outcome is
        // not assigned.
        Outcome = actions.StartUpdate(reader, base.isNull() ? Base : base);
    }

    // Index of the first log line that starts with the prefix, or -1 when there is none. Useful
    // for lines whose ending, such as a system error text, is not fixed by the test.
    qsizetype IndexOfPrefix(const QString &prefix) const {
        for (qsizetype i = 0; i < View->Log.size(); ++i) {
            if (View->Log.at(i).startsWith(prefix)) {
                return i;
            }
        }
        return -1;
    }

    // The pointers are filled in init. cleanup empties most of them, while View and State stay
    // until the next init replaces them.
    std::unique_ptr<QTemporaryDir> Root;
    QString Base;
    QString Outside;
    std::unique_ptr<FakeView> View;
    // Neither the transfer nor the actions are given this object. init reads the host and the
    // update path from it when it calls SetServer.
    std::unique_ptr<vrx::LauncherState> State;
    std::unique_ptr<TestHttpServer> Server;
    std::unique_ptr<vrx::HttpClient> Client;
    std::unique_ptr<vrx::HttpTransfer> Transfer;
    std::unique_ptr<vrx::UpdateActions> Actions;
    // Result of the latest StartUpdate, overwritten by each Apply. A test that applies two
    // sections sees just the second one here.
    vrx::SectionOutcome Outcome;
};

// Runs the tests under a QCoreApplication, so no display is needed. The moc file is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestUpdateActions)
#include "test_updateactions.moc"
