#include "core/LauncherState.h"
#include "download/StagedLauncher.h"
#include "platform/ByteText.h"
#include "platform/Folder.h"
#include "platform/UpdateBatch.h"
#include "settings/LauncherSettings.h"
#include "support/FakeView.h"
#include "support/TestFiles.h"
#include "trust/PublicKey.h"
#include "trust/Sha256.h"
#include "trust/Signature.h"
#include "update/HandoffRecord.h"
#include "update/SelfUpdate.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

using vrx::EarlierHandoff;
using vrx::HandoffRecord;
using vrx::test::FakeView;
using vrx::test::ReadFile;
using vrx::test::WriteFile;

namespace {

const QByteArray OldLauncher = "#!/bin/sh\necho old launcher\n";

// The new launcher notes its arguments, one a line, and its working folder; it writes a
// temporary file and renames it so the test never reads half of it.
const QByteArray NewLauncher = "#!/bin/sh\n"
                               "out=\"$(dirname \"$0\")/ran.txt\"\n"
                               "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$out.tmp\"\n"
                               "pwd >> \"$out.tmp\"\n"
                               "mv \"$out.tmp\" \"$out\"\n";

QByteArray Digest(const QByteArray &bytes) {
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
}

// A launcher folder with the running launcher in it, and the hand-off to test there.
struct HandOffFolder {
    explicit HandOffFolder(const QString &parent = QDir::tempPath())
        : Dir(parent + QStringLiteral("/handoff XXXXXX")), Settings(AppDir),
          Handoff(State, View, Settings) {
        State.AppDir = AppDir;
        QDir().mkpath(AppDir + QStringLiteral("basevrx"));
        WriteFile(Path(QStringLiteral("Launcher.exe")), OldLauncher);
    }

    QString Path(const QString &name) const { return AppDir + name; }
    vrx::Folder App() const { return vrx::Folder::Open(AppDir); }

    // What a hand-off leaves for the start after it.
    void LeaveHandoff(const QByteArray &staged, const QByteArray &digest,
                      const QByteArray &signature = {}) {
        if (!staged.isNull()) {
            WriteFile(Path(QStringLiteral("Launcher.exe_")), staged);
        }
        const HandoffRecord record{34, digest, signature, {"+connect", "10.0.0.5:700"}};
        QVERIFY(record.Write(App()));
    }

    QTemporaryDir Dir;
    const QString AppDir = QDir::toNativeSeparators(Dir.path()) + QDir::separator();
    vrx::LauncherState State;
    FakeView View;
    vrx::LauncherSettings Settings;
    vrx::SelfUpdate Handoff;
};

vrx::UpdateTrust NoKey() {
    return vrx::UpdateTrust::FromKeyText({}, true);
}

} // namespace

class TestSelfUpdate : public QObject {
    Q_OBJECT

private slots:
    void batchTextInFull() {
        const QByteArray expected = "@echo off\r\n"
                                    "setlocal EnableExtensions DisableDelayedExpansion\r\n"
                                    "set /a vrxtries=0\r\n"
                                    ":vrxwait\r\n"
                                    "move /y \"Launcher.exe_\" \"Launcher.exe\" >nul 2>&1\r\n"
                                    "if not exist \"Launcher.exe_\" goto vrxstart\r\n"
                                    "set /a vrxtries+=1\r\n"
                                    "if %vrxtries% geq 30 goto vrxstart\r\n"
                                    "\"%SystemRoot%\\System32\\PING.EXE\" -n 2 127.0.0.1 >nul\r\n"
                                    "goto vrxwait\r\n"
                                    ":vrxstart\r\n"
                                    "start \"\" \".\\Launcher.exe\" +selfupd\r\n"
                                    "del \"update.bat\" >nul 2>&1 & exit /b 0\r\n";
        QCOMPARE(vrx::UpdateBatchText(), expected);
    }

    // What makes the script safe in any folder, held line by line: nothing but cmd's own
    // commands runs by a bare name (the game folder is searched first), no folder is spelled
    // out (only the system's, through its variable), and every byte is plain ASCII, so no code
    // page decides what a name becomes.
    void batchRunsNothingByBareName() {
        const QByteArray text = vrx::UpdateBatchText();
        for (const char c : text) {
            QVERIFY2(c == '\r' || c == '\n' || (c >= 0x20 && c < 0x7f), "plain ASCII");
        }
        QVERIFY(text.endsWith("\r\n"));
        QCOMPARE(text.count('\n'), text.count("\r\n"));
        QCOMPARE(text.count('\r'), text.count("\r\n"));
        const QStringList builtIns = {"@echo", "setlocal", "set",   "move",
                                      "if",    "goto",     "start", "del"};
        const QString system = QStringLiteral("\"%SystemRoot%\\System32\\");
        QStringList lines = QString::fromLatin1(text).split(QStringLiteral("\r\n"));
        QCOMPARE(lines.takeLast(), QString());
        for (const QString &line : lines) {
            if (line.startsWith(u':')) {
                continue; // a label
            }
            const QString first = line.section(u' ', 0, 0);
            QVERIFY2(builtIns.contains(first) || first.startsWith(system), qPrintable(line));
            QVERIFY2(!line.contains(QLatin1String("chcp")), qPrintable(line));
            // The commands after "&" are cmd's own too.
            for (const QString &then : line.split(QStringLiteral(" & ")).mid(1)) {
                QVERIFY2(then.trimmed().startsWith(QLatin1String("exit ")), qPrintable(line));
            }
            // No path but the system's: no drive, no "%~" of the script's own location.
            QVERIFY2(!line.contains(QLatin1String("%~")) && !line.contains(u':'), qPrintable(line));
            QVERIFY2(QString(line).remove(system).count(u'\\') ==
                         (line.contains(QLatin1String(".\\Launcher.exe")) ? 1 : 0),
                     qPrintable(line));
        }
    }

    void recordKeepsEveryWord_data() {
        QTest::addColumn<QStringList>("words");
        QTest::newRow("none") << QStringList();
        QTest::newRow("a link's address") << QStringList{"+connect", "10.0.0.5:700"};
        QTest::newRow("characters cmd would read")
            << QStringList{"a&b", "^x", "|y", "<z>", "(p)", "50%off", "%PATH%", "!x!", "\"q\""};
        QTest::newRow("any script")
            << QStringList{QString::fromUtf8("+name"), QString::fromUtf8("Игрок"),
                           QString::fromUtf8("玩家"), "Zoë"};
        QTest::newRow("line breaks and blanks inside a word") << QStringList{"x\r\ny", "a b", "\t"};
        // On Linux an argument that is not UTF-8 keeps its bytes.
        QTest::newRow("bytes that are not UTF-8")
            << QStringList{vrx::TextFromBytes(QByteArray("\xe8\xe3\xf0\xe0"))};
    }

    void recordKeepsEveryWord() {
        QFETCH(QStringList, words);
        const HandoffRecord record{34, Digest("x"), "c2lnbmF0dXJl", words};
        const std::optional<HandoffRecord> back = HandoffRecord::Parse(record.Text());
        QVERIFY(back);
        QCOMPARE(back->Section, 34);
        QCOMPARE(back->Sha256, Digest("x"));
        QCOMPARE(back->Signature, QByteArray("c2lnbmF0dXJl"));
        QCOMPARE(back->Words, words);
        for (const char c : record.Text()) {
            QVERIFY(c == '\n' || (c >= 0x20 && c < 0x7f));
        }
    }

    void recordThatIsNotWholeIsNone_data() {
        QTest::addColumn<QByteArray>("text");
        const QByteArray whole =
            HandoffRecord{34, Digest("x"), {}, {"+connect", "10.0.0.5:700"}}.Text();
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("cut short") << whole.left(whole.size() - 4);
        QTest::newRow("without its last line break") << whole.chopped(1);
        QTest::newRow("another heading") << QByteArray(whole).replace("vrx-handoff 1", "vrx 2");
        QTest::newRow("a short digest") << QByteArray(whole).replace("sha256 2d", "sha256 ");
        QTest::newRow("a section that is no number")
            << QByteArray(whole).replace("section 34", "section x");
        QTest::newRow("an unknown line") << QByteArray(whole).replace("arg %2Bconnect", "run x");
    }

    void recordThatIsNotWholeIsNone() {
        QFETCH(QByteArray, text);
        QVERIFY(!HandoffRecord::Parse(text));
    }

    // The old launcher leaves the section to the new one and its arguments beside it: the new
    // launcher is started with nothing but the restart switch.
    void handOffReplacesAndRestarts() {
#ifdef Q_OS_WIN
        QSKIP("on Windows the new launcher takes its name in update.bat, after this process has "
              "ended: the round trip and the end-to-end run under Wine go through that hand-off");
#endif
        HandOffFolder folder;
        const QString appDir = folder.AppDir;
        QVERIFY(
            QFile::setPermissions(folder.Path(QStringLiteral("Launcher.exe")),
                                  QFile::permissions(folder.Path(QStringLiteral("Launcher.exe"))) |
                                      QFileDevice::ExeOwner));
        WriteFile(appDir + QStringLiteral("Launcher.exe_"), NewLauncher); // not executable yet
        WriteFile(appDir + QStringLiteral("Launcher.exe~"), "stale backup");
        folder.State.GameArgs = QStringLiteral(" +connect 10.0.0.5:700  +name a&b%c");
        vrx::StagedLauncher staged(folder.App(), "Launcher.exe_", {}, std::nullopt);
        QVERIFY(staged.Open());
        QVERIFY(staged.StillIntact());
        QCOMPARE(staged.Digest(), Digest(NewLauncher));

        QCOMPARE(folder.Handoff.HandOff(34, staged), vrx::SelfUpdate::Outcome::HandedOff);
        staged.Release();
        QCOMPARE(folder.View.Log, QStringList({"Lancher update begin"}));
        QCOMPARE(ReadFile(appDir + QStringLiteral("Launcher.exe")), NewLauncher);
        QVERIFY(QFileInfo(appDir + QStringLiteral("Launcher.exe")).isExecutable());
        QVERIFY(!QFileInfo::exists(appDir + QStringLiteral("Launcher.exe_")));
        QVERIFY(!QFileInfo::exists(appDir + QStringLiteral("Launcher.exe~")));
        // Not recorded by the old launcher.
        QCOMPARE(folder.Settings.ReadUpdate(), 33);
        const std::optional<HandoffRecord> record = HandoffRecord::Read(folder.App());
        QVERIFY(record);
        QCOMPARE(record->Section, 34);
        QCOMPARE(record->Sha256, Digest(NewLauncher));
        QCOMPARE(record->Words, QStringList({"+connect", "10.0.0.5:700", "+name", "a&b%c"}));

        const QString ran = appDir + QStringLiteral("ran.txt");
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(ran), 60000);
        QStringList lines = QString::fromLocal8Bit(ReadFile(ran)).split(u'\n');
        QCOMPARE(lines.takeLast(), QString());
        QCOMPARE(lines.takeLast(), QDir(appDir).canonicalPath()); // the working folder
        QCOMPARE(lines, QStringList({"+selfupd"}));
    }

    void handOffWithoutNewLauncher() {
        HandOffFolder folder;
        const QString appDir = folder.AppDir;
        // Verified, but not at the staged launcher's name: there is nothing to swap in.
        WriteFile(appDir + QStringLiteral("New launcher.bin"), NewLauncher);
        vrx::StagedLauncher staged(folder.App(), "New launcher.bin", {}, std::nullopt);
        QVERIFY(staged.Open());
        QVERIFY(staged.StillIntact());

        QCOMPARE(folder.Handoff.HandOff(34, staged), vrx::SelfUpdate::Outcome::Failed);
        const QStringList &log = folder.View.Log;
        QCOMPARE(log.size(), 2);
        QCOMPARE(log.at(0), QStringLiteral("Lancher update begin"));
        QVERIFY2(log.at(1).startsWith(QLatin1String("Error: ")), qPrintable(log.at(1)));
        QCOMPARE(ReadFile(appDir + QStringLiteral("Launcher.exe")), OldLauncher);
        // No record and no script are left for a later start to take up.
        QCOMPARE(QDir(appDir).entryList(QDir::Files),
                 QStringList({"Launcher.exe", "New launcher.bin"}));
    }

    void handOffWhoseStartFailsKeepsTheOldLauncher() {
#ifdef Q_OS_WIN
        QSKIP("on Windows the new launcher takes its name in update.bat, after this process has "
              "ended: the round trip and the end-to-end run under Wine go through that hand-off");
#endif
        HandOffFolder folder;
        const QString appDir = folder.AppDir;
        // Neither a script nor a program: the system refuses to run it.
        WriteFile(appDir + QStringLiteral("Launcher.exe_"), "not a program at all\n");
        vrx::StagedLauncher staged(folder.App(), "Launcher.exe_", {}, std::nullopt);
        QVERIFY(staged.Open());
        QVERIFY(staged.StillIntact());

        QCOMPARE(folder.Handoff.HandOff(34, staged), vrx::SelfUpdate::Outcome::Failed);
        const QStringList &log = folder.View.Log;
        QCOMPARE(log.size(), 2);
        QVERIFY2(log.at(1).startsWith(QLatin1String("Error: ")), qPrintable(log.at(1)));
        QCOMPARE(ReadFile(appDir + QStringLiteral("Launcher.exe")), OldLauncher);
        QVERIFY(!QFileInfo::exists(appDir + QStringLiteral("Launcher.exe~")));
        QVERIFY(!QFileInfo::exists(appDir + QStringLiteral("Launcher.handoff")));
        QCOMPARE(folder.Settings.ReadUpdate(), 33);
    }

    // What the next start makes of what a hand-off left, the same rule on both systems.
    void takeUp_data() {
        QTest::addColumn<bool>("selfUpdated");
        QTest::addColumn<QByteArray>("launcher"); // in the launcher's place
        QTest::addColumn<QByteArray>("staged");   // null: none
        QTest::addColumn<QByteArray>("digest");   // as the record has it
        QTest::addColumn<int>("kind");            // EarlierHandoff::Kind
        QTest::addColumn<bool>("wordsTaken");     // the record's arguments for this run
        QTest::addColumn<QString>("line");        // the start of the line for the log
        QTest::addColumn<int>("recorded");        // "Update" afterwards
        QTest::addColumn<QStringList>("left");    // the launcher's own files afterwards

        const QByteArray built = "the new launcher";
        const QStringList launcherOnly{"Launcher.exe"};
        QTest::newRow("the new launcher runs in its place")
            << true << built << QByteArray() << Digest(built)
            << int(EarlierHandoff::Kind::Completed) << true << QString() << 34 << launcherOnly;
        QTest::newRow("the new launcher in place, started by the player")
            << false << built << QByteArray() << Digest(built)
            << int(EarlierHandoff::Kind::Completed) << false << QString() << 34 << launcherOnly;
        QTest::newRow("the swap was not made: the old build says so and hands off nothing")
            << true << OldLauncher << built << Digest(built) << int(EarlierHandoff::Kind::Waiting)
            << true << "Error: Launcher update not completed: Launcher.exe is still in use" << 33
            << QStringList{"Launcher.exe", "Launcher.exe_", "Launcher.handoff"};
        QTest::newRow("staged bytes changed since: removed, one line")
            << false << OldLauncher << QByteArray("something else") << Digest(built)
            << int(EarlierHandoff::Kind::Dropped) << false
            << "Error: Launcher update not completed: the new launcher no longer passes its "
               "check (it changed since it was checked) and was removed."
            << 33 << launcherOnly;
        QTest::newRow("gone and not in place, after a hand-off")
            << true << OldLauncher << QByteArray() << Digest(built)
            << int(EarlierHandoff::Kind::Dropped) << true
            << "Error: Launcher update failed. (the new launcher is not in place)" << 33
            << launcherOnly;
        QTest::newRow("gone and not in place, started by the player")
            << false << OldLauncher << QByteArray() << Digest(built)
            << int(EarlierHandoff::Kind::Dropped) << false << QString() << 33 << launcherOnly;
        QTest::newRow("no record: a staged file alone is a leftover for the sweep")
            << false << OldLauncher << built << QByteArray() << int(EarlierHandoff::Kind::None)
            << false << QString() << 33 << QStringList{"Launcher.exe", "Launcher.exe_"};
    }

    void takeUp() {
        QFETCH(bool, selfUpdated);
        QFETCH(QByteArray, launcher);
        QFETCH(QByteArray, staged);
        QFETCH(QByteArray, digest);
        QFETCH(int, kind);
        QFETCH(bool, wordsTaken);
        QFETCH(QString, line);
        QFETCH(int, recorded);
        QFETCH(QStringList, left);
        HandOffFolder folder;
        WriteFile(folder.Path(QStringLiteral("Launcher.exe")), launcher);
        if (digest.isEmpty()) {
            WriteFile(folder.Path(QStringLiteral("Launcher.exe_")), staged);
        } else {
            folder.LeaveHandoff(staged, digest);
        }

        const EarlierHandoff found = folder.Handoff.TakeUp(selfUpdated, NoKey());
        QCOMPARE(int(found.What), kind);
        QCOMPARE(bool(found.Words), wordsTaken);
        if (wordsTaken) {
            QCOMPARE(*found.Words, QStringList({"+connect", "10.0.0.5:700"}));
        }
        QVERIFY2(line.isEmpty() ? found.Line.isEmpty() : found.Line.startsWith(line),
                 qPrintable(found.Line));
        QCOMPARE(folder.View.Log, QStringList()); // the caller logs the line
        QCOMPARE(folder.Settings.ReadUpdate(), recorded);
        QCOMPARE(QDir(folder.AppDir).entryList(QDir::Files), left);
    }

    // A signed update's staged launcher is held to the publisher's key again: a record can
    // vouch only for bytes that still carry the publisher's signature.
    void takeUpHoldsTheStagedLauncherToTheKey() {
        const vrx::SigningKeyPair publisher = vrx::GenerateSigningKeyPair();
        const vrx::SigningKeyPair other = vrx::GenerateSigningKeyPair();
        const vrx::UpdateTrust trust =
            vrx::UpdateTrust::FromKeyText(QString::fromLatin1(publisher.PublicKeyBase64), false);
        const QByteArray built = "the new launcher";
        QTemporaryDir signing;
        const QString file = signing.filePath(QStringLiteral("Launcher.exe"));
        WriteFile(file, built);
        for (const QByteArray &key : {other.SecretKeyBase64, QByteArray()}) {
            HandOffFolder folder;
            folder.LeaveHandoff(built, Digest(built),
                                key.isEmpty() ? QByteArray() : vrx::SignFile(file, key));
            const EarlierHandoff found = folder.Handoff.TakeUp(false, trust);
            QCOMPARE(found.What, EarlierHandoff::Kind::Dropped);
            QVERIFY2(found.Line.startsWith(QLatin1String(
                         "Error: Launcher update not completed: the new launcher no longer passes "
                         "its check (")),
                     qPrintable(found.Line));
            QCOMPARE(QDir(folder.AppDir).entryList(QDir::Files), QStringList{"Launcher.exe"});
        }
    }

    // A hand-off cut short after it had left its record: the next start checks the staged
    // launcher again and hands it off with its own arguments.
    void takeUpCarriesOnAHandOffCutShort() {
#ifdef Q_OS_WIN
        QSKIP("on Windows the carried-on hand-off runs update.bat once this process has ended: "
              "the end-to-end run under Wine goes through it");
#endif
        const vrx::SigningKeyPair publisher = vrx::GenerateSigningKeyPair();
        const vrx::UpdateTrust trust =
            vrx::UpdateTrust::FromKeyText(QString::fromLatin1(publisher.PublicKeyBase64), false);
        HandOffFolder folder;
        QTemporaryDir signing;
        const QString file = signing.filePath(QStringLiteral("Launcher.exe"));
        WriteFile(file, NewLauncher);
        folder.LeaveHandoff(NewLauncher, Digest(NewLauncher),
                            vrx::SignFile(file, publisher.SecretKeyBase64));
        folder.State.GameArgs = QStringLiteral(" +connect 10.1.1.1:1");

        const EarlierHandoff found = folder.Handoff.TakeUp(false, trust);
        QCOMPARE(found.What, EarlierHandoff::Kind::CarriedOn);
        QCOMPARE(folder.View.Log, QStringList({"Lancher update begin"}));
        QCOMPARE(ReadFile(folder.Path(QStringLiteral("Launcher.exe"))), NewLauncher);
        const std::optional<HandoffRecord> record = HandoffRecord::Read(folder.App());
        QVERIFY(record);
        QCOMPARE(record->Words, QStringList({"+connect", "10.1.1.1:1"}));
        const QString ran = folder.Path(QStringLiteral("ran.txt"));
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(ran), 60000);
        QVERIFY(ReadFile(ran).startsWith("+selfupd\n"));
    }

    // Started by a hand-off that could not swap: a section bringing the launcher again in this
    // run joins the waiting one instead of starting the script once more, which would only
    // bring this launcher back.
    void handOffWaitsWhileAnEarlierSwapWaits() {
        HandOffFolder folder;
        const QByteArray built = "the new launcher";
        folder.LeaveHandoff(built, Digest(built));
        QCOMPARE(folder.Handoff.TakeUp(true, NoKey()).What, EarlierHandoff::Kind::Waiting);
        vrx::StagedLauncher staged(folder.App(), "Launcher.exe_", {}, std::nullopt);
        QVERIFY(staged.Open());
        QVERIFY(staged.StillIntact());
        folder.State.GameArgs = QStringLiteral(" +connect 10.2.2.2:2");

        QCOMPARE(folder.Handoff.HandOff(35, staged), vrx::SelfUpdate::Outcome::Deferred);
        staged.Release();
        QCOMPARE(folder.View.Log, QStringList());
        QCOMPARE(ReadFile(folder.Path(QStringLiteral("Launcher.exe"))), OldLauncher);
        QVERIFY(!QFileInfo::exists(folder.Path(QStringLiteral("update.bat"))));
        const std::optional<HandoffRecord> record = HandoffRecord::Read(folder.App());
        QVERIFY(record);
        QCOMPARE(record->Section, 35);
        QCOMPARE(record->Words, QStringList({"+connect", "10.2.2.2:2"}));
    }
};

QTEST_GUILESS_MAIN(TestSelfUpdate)
#include "test_selfupdate.moc"
