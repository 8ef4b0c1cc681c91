/*
 * Tests how the launcher's settings are turned from text into values and back, at three levels:
 * integer parsing, single entries of an INI file, and the typed values taken from section
 * LAUNCHER. The INI tests share one temporary folder; init() rebuilds its basevrx subfolder first,
 * so a file, a missing folder or a directory left by one test or data row never reaches the next.
 * Most cases are tables: a _data slot supplies rows of raw file bytes, the slot of the same name
 * runs once per row, and the written results are compared byte for byte. Failed writes must raise
 * LauncherError and leave what was on disk untouched.
 */
#include "core/BuildConfig.h"
#include "core/Convert.h"
#include "core/LauncherError.h"
#include "platform/ByteText.h"
#include "settings/IniFile.h"
#include "settings/LauncherSettings.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using vrx::test::ReadFile;
using vrx::test::WriteFile;

namespace {

// This build's options, as the entry point hands them to the settings.
vrx::BuildDefaults BuildDefaults() {
    // The values are matched to the fields by position. The first three are all QString, so
    // swapping two of them would still compile and show only in the tests that compare with the
    // build's defaults.
    return {QString::fromUtf8(vrx::build::DefaultPrimaryHost),
            QString::fromUtf8(vrx::build::DefaultFallbackHost),
            QString::fromUtf8(vrx::build::DefaultUpdateKey), vrx::build::AllowUnsigned};
}

} // namespace

// QtTest finds the private slots through the meta-object and runs them as tests; init() and the
// _data slots are recognised by name. The plain private members above the slots are helpers and
// are not run.
class TestSettings : public QObject {
    Q_OBJECT

private:
    // Lives as long as the test object, so the path stays the same through the whole run while
    // init() replaces what lies inside it. The folder is deleted with the object.
    QTemporaryDir Dir;
    // Spelled as the launcher spells the game folder, so paths it reports compare equal.
    QString AppDir() const { return QDir::toNativeSeparators(Dir.path() + u'/'); }
    // Uses native separators because FilePath() and the error messages are compared with this text
    // character by character; on Windows a path with forward slashes would not match.
    QString IniPath() const {
        return QDir::toNativeSeparators(Dir.filePath(QStringLiteral("basevrx/vrxsetup.ini")));
    }

    // Turns an unexpected LauncherError into a test failure that shows its message. QFAIL returns
    // from the function it stands in, so it is meant for writes that should succeed; tests of
    // failing writes catch the error themselves.
    void RequireWrite(vrx::IniFile &file, const QString &section, const QString &key,
                      const QString &value) {
        try {
            file.WriteString(section, key, value);
        } catch (const vrx::LauncherError &error) {
            QFAIL(qPrintable(error.Message));
        }
    }

private slots:
    // QtTest calls this before every test function and again before every data row. Deleting the
    // folder first, not just creating it, matters: the tests for a missing file and for a newly
    // created one rely on no INI file being there.
    void init() {
        QVERIFY(Dir.isValid());
        QDir dir(AppDir() + QStringLiteral("basevrx"));
        dir.removeRecursively();
        QVERIFY(QDir().mkpath(dir.path()));
    }

    // The accepted form is: spaces, at most one sign, then decimal digits or a hex number
    // introduced by $, x, X, 0x or 0X, and nothing after it. In rows that are not valid the value
    // column is only a filler and is not compared.
    void tryStrToInt_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<int>("value");
        QTest::newRow("zero") << "0" << true << 0;
        QTest::newRow("decimal") << "123" << true << 123;
        QTest::newRow("leading blanks") << "   42" << true << 42;
        QTest::newRow("minus") << "-7" << true << -7;
        QTest::newRow("plus") << "+5" << true << 5;
        QTest::newRow("blanks then sign") << "  -9" << true << -9;
        QTest::newRow("leading zeros") << "007" << true << 7;
        QTest::newRow("largest") << "2147483647" << true << 2147483647;
        // Written as a subtraction because 2147483648 does not fit an int, so -2147483648 would
        // have another type than the int column expects.
        QTest::newRow("smallest") << "-2147483648" << true << int(-2147483647 - 1);
        QTest::newRow("one above largest") << "2147483648" << false << 0;
        QTest::newRow("one below smallest") << "-2147483649" << false << 0;
        QTest::newRow("far too long") << "99999999999999999999" << false << 0;
        QTest::newRow("dollar hex") << "$10" << true << 16;
        QTest::newRow("x hex") << "x1F" << true << 31;
        QTest::newRow("X hex") << "X1f" << true << 31;
        QTest::newRow("0x hex") << "0x30" << true << 48;
        QTest::newRow("0X hex") << "0X30" << true << 48;
        QTest::newRow("negative hex") << "-$10" << true << -16;
        // Hex digits fill the 32 bits of the result, so the top bit becomes the sign: $FFFFFFFF is
        // -1 and $80000000 the smallest int, though 2147483648 in decimal is refused.
        QTest::newRow("hex all ones") << "$FFFFFFFF" << true << -1;
        QTest::newRow("hex sign bit") << "$80000000" << true << int(-2147483647 - 1);
        // Width is judged by value, not by digits: this needs a 33rd bit and fails, while
        // $000000001 in the next row also has nine digits and gives 1.
        QTest::newRow("hex too wide") << "$100000000" << false << 0;
        QTest::newRow("hex leading zeros") << "$000000001" << true << 1;
        QTest::newRow("empty") << "" << false << 0;
        QTest::newRow("only blanks") << "   " << false << 0;
        QTest::newRow("only sign") << "-" << false << 0;
        QTest::newRow("only dollar") << "$" << false << 0;
        QTest::newRow("only 0x") << "0x" << false << 0;
        QTest::newRow("bad hex digit") << "$1G" << false << 0;
        QTest::newRow("word") << "abc" << false << 0;
        QTest::newRow("trailing letters") << "12a" << false << 0;
        QTest::newRow("trailing blank") << "12 " << false << 0;
        QTest::newRow("blank after sign") << "- 5" << false << 0;
        QTest::newRow("two signs") << "--5" << false << 0;
        QTest::newRow("tab is no blank") << "\t5" << false << 0;
        QTest::newRow("decimal point") << "1.0" << false << 0;
        // Unicode counts these as digits, so a parser built on QChar::isDigit would let them
        // through; only ASCII digits may pass.
        QTest::newRow("non-ASCII digits")
            << QString::fromUtf8("\xef\xbc\x91\xef\xbc\x92") << false << 0;
    }

    void tryStrToInt() {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(int, value);
        const auto result = vrx::TryStrToInt(text);
        // Compared before the value is read: QCOMPARE returns on a mismatch, so the optional is
        // never dereferenced when it is empty.
        QCOMPARE(result.has_value(), valid);
        if (valid) {
            QCOMPARE(*result, value);
        }
    }

    // The message quotes the text as it was passed in, so empty text gives just the two quotes.
    void strToIntThrowsWithTheText_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        QTest::newRow("empty") << ""
                               << "'' is not a valid integer value";
        QTest::newRow("word") << "abc"
                              << "'abc' is not a valid integer value";
        QTest::newRow("too large") << "2147483648"
                                   << "'2147483648' is not a valid integer value";
    }

    void strToIntThrowsWithTheText() {
        QFETCH(QString, text);
        QFETCH(QString, message);
        try {
            vrx::StrToInt(text);
            // Reached only if StrToInt returned; without it, a parser that accepted the text would
            // pass this test unnoticed.
            QFAIL("no error raised");
        } catch (const vrx::LauncherError &error) {
            QCOMPARE(error.Message, message);
        }
    }

    // Combines the rules in one text: the blank is skipped, the sign is kept, $10 is hex for 16,
    // and the result is -16.
    void strToIntReturnsTheValue() { QCOMPARE(vrx::StrToInt(QStringLiteral(" -$10")), -16); }

    // The entries of section LAUNCHER and what the launcher makes of them.
    void launcherEntries_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("autoStart");
        QTest::addColumn<int>("update");
        const QByteArray header = "[LAUNCHER]\r\n";
        QTest::newRow("AutoStart=0") << header + "AutoStart=0\r\n" << false << 33;
        QTest::newRow("AutoStart=2") << header + "AutoStart=2\r\n" << true << 33;
        // The entry is read as a number, not as a word: "false" does not parse, so the default,
        // true, applies. Any number but zero also means true, as the rows with 2 and -1 show.
        QTest::newRow("AutoStart=false") << header + "AutoStart=false\r\n" << true << 33;
        QTest::newRow("AutoStart=") << header + "AutoStart=\r\n" << true << 33;
        QTest::newRow("AutoStart=0x1") << header + "AutoStart=0x1\r\n" << true << 33;
        QTest::newRow("AutoStart=0x0") << header + "AutoStart=0x0\r\n" << false << 33;
        QTest::newRow("AutoStart=-1") << header + "AutoStart=-1\r\n" << true << 33;
        QTest::newRow("Update=abc") << header + "Update=abc\r\n" << true << 33;
        QTest::newRow("Update=") << header + "Update=\r\n" << true << 33;
        QTest::newRow("Update=0x30") << header + "Update=0x30\r\n" << true << 48;
        QTest::newRow("Update=$10") << header + "Update=$10\r\n" << true << 16;
        QTest::newRow("Update= 40") << header + "Update= 40\r\n" << true << 40;
        // The integer parser refuses trailing blanks ("12 " is not valid), so the blanks and the
        // tab must already be gone when the INI reader hands the value over.
        QTest::newRow("Update = 40 with blanks and a tab") << header + "Update = 40\t\r\n"
                                                           << true << 40;
        QTest::newRow("Update=-5") << header + "Update=-5\r\n" << true << -5;
        QTest::newRow("Update=\"41\"") << header + "Update=\"41\"\r\n" << true << 41;
        // One above the largest int: the entry counts as unreadable and gives the default 33, with
        // no error and no wrapped value.
        QTest::newRow("Update=2147483648") << header + "Update=2147483648\r\n" << true << 33;
        QTest::newRow("Update=0x") << header + "Update=0x\r\n" << true << 33;
        QTest::newRow("Update=-0x10") << header + "Update=-0x10\r\n" << true << -16;
        QTest::newRow("names of any case")
            << QByteArray("[launcher]\r\nautostart=0\r\nUPDATE=7\r\n") << false << 7;
        QTest::newRow("blanks around header")
            << QByteArray("  [ LAUNCHER ]\nAutoStart=0\n") << false << 33;
        QTest::newRow("other section")
            << QByteArray("[OTHER]\r\nAutoStart=0\r\nUpdate=1\r\n") << true << 33;
        QTest::newRow("before any section")
            << QByteArray("AutoStart=0\r\n[LAUNCHER]\r\n") << true << 33;
        QTest::newRow("comment line") << header + ";AutoStart=0\r\n# Update=5\r\n" << true << 33;
        QTest::newRow("first of two entries") << header + "Update=1\r\nUpdate=2\r\n" << true << 1;
        // Only the first section of that name is searched. The second one's AutoStart=0 is not
        // found even though the first has no such entry, so autoStart stays true.
        QTest::newRow("first of two sections")
            << QByteArray("[LAUNCHER]\nUpdate=1\n[LAUNCHER]\nUpdate=2\nAutoStart=0\n") << true << 1;
        QTest::newRow("LF breaks")
            << QByteArray("[LAUNCHER]\nAutoStart=0\nUpdate=40\n") << false << 40;
        QTest::newRow("CR breaks")
            << QByteArray("[LAUNCHER]\rAutoStart=0\rUpdate=40") << false << 40;
        QTest::newRow("empty file") << QByteArray() << true << 33;
    }

    void launcherEntries() {
        QFETCH(QByteArray, content);
        QFETCH(bool, autoStart);
        QFETCH(int, update);
        WriteFile(IniPath(), content);
        // No build defaults are passed here, as only AutoStart and Update are read; the tests of
        // hosts and key pass BuildDefaults().
        const vrx::LauncherSettings settings(AppDir());
        QCOMPARE(settings.ReadAutoStart(), autoStart);
        QCOMPARE(settings.ReadUpdate(), update);
    }

    void missingFileGivesDefaults() {
        const vrx::LauncherSettings settings(AppDir(), BuildDefaults());
        QCOMPARE(settings.FilePath(), IniPath());
        QVERIFY(!QFile::exists(IniPath()));
        QCOMPARE(settings.ReadAutoStart(), true);
        QCOMPARE(settings.ReadUpdate(), 33);
        QCOMPARE(settings.ReadMod(), QString());
        QCOMPARE(settings.ReadPrimaryHost(), QString::fromUtf8(vrx::build::DefaultPrimaryHost));
        QCOMPARE(settings.ReadFallbackHost(), QString::fromUtf8(vrx::build::DefaultFallbackHost));
        QCOMPARE(settings.ReadUpdateKey(), QString::fromUtf8(vrx::build::DefaultUpdateKey));
        QVERIFY(!QFile::exists(IniPath())); // reading never creates the file
    }

    // An empty FallbackHost counts as not set and gives the build's default, although IniFile
    // itself returns an empty value as it is (see the "empty value" row of readString_data). The
    // key loses its outer blanks but keeps its last "=", since a line is split at the first one
    // only.
    void hostsAndKeyFromFile() {
        WriteFile(IniPath(), "[LAUNCHER]\r\nPrimaryHost=127.0.0.1:8080\r\nFallbackHost=\r\n"
                             "UpdateKey=  abc=  \r\n");
        const vrx::LauncherSettings settings(AppDir(), BuildDefaults());
        QCOMPARE(settings.ReadPrimaryHost(), QStringLiteral("127.0.0.1:8080"));
        QCOMPARE(settings.ReadFallbackHost(), QString::fromUtf8(vrx::build::DefaultFallbackHost));
        QCOMPARE(settings.ReadUpdateKey(), QStringLiteral("abc="));
    }

    void readString_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("expected");
        const QByteArray header = "[LAUNCHER]\r\n";
        QTest::newRow("plain") << header + "Mod=Zelkora\r\n"
                               << "Zelkora";
        QTest::newRow("blanks around") << header + "  Mod  =  My Mod  \r\n"
                                       << "My Mod";
        QTest::newRow("double quotes") << header + "Mod=\" padded \"\r\n"
                                       << " padded ";
        QTest::newRow("single quotes") << header + "Mod='x'\r\n"
                                       << "x";
        // Only the outer pair is removed, so ""x"" becomes "x" with its inner quotes still there.
        // Quotes that do not match, or a single one, are part of the value.
        QTest::newRow("one pair only") << header + "Mod=\"\"x\"\"\r\n"
                                       << "\"x\"";
        QTest::newRow("unmatched quotes") << header + "Mod=\"x'\r\n"
                                          << "\"x'";
        QTest::newRow("lone quote") << header + "Mod=\"\r\n"
                                    << "\"";
        QTest::newRow("after the first equals") << header + "Mod=a=b\r\n"
                                                << "a=b";
        QTest::newRow("empty value") << header + "Mod=\r\n"
                                     << "";
        QTest::newRow("line without equals") << header + "Mod\r\n"
                                             << "<default>";
        // The d is spelled \x64 because a hex escape takes in every hex digit that follows: \xb6d
        // would be read as one escape.
        QTest::newRow("UTF-8") << header + "Mod=M\xc3\xb6\x64\r\n"
                               << QString::fromUtf8("M\xc3\xb6\x64");
        // A lone \xe9 is not valid UTF-8. TextFromBytes gives the text that stands for such bytes,
        // and the matching row in writes_data shows that writing it produces the same byte again.
        QTest::newRow("not UTF-8, its bytes kept") << header + "Mod=caf\xe9\r\n"
                                                   << vrx::TextFromBytes("caf\xe9");
        QTest::newRow("missing key") << header + "Other=1\r\n"
                                     << "<default>";
        QTest::newRow("missing section") << QByteArray("Mod=x\r\n") << "<default>";
        // A value is cut at 2047 characters when read: 3000 go in and 2047 come out.
        QTest::newRow("long value") << header + "Mod=" + QByteArray(3000, 'a') + "\r\n"
                                    << QString(2047, u'a');
        QTest::newRow("value that begins with U+FEFF") << header + "Mod=\xEF\xBB\xBFx\r\n"
                                                       << QStringLiteral("\uFEFFx");
        // The mark is skipped only at the start of the file. Were it left on the first line, the
        // header would not be recognised and the read would give <default>. Inside a value, as in
        // the row above, it stays.
        QTest::newRow("byte-order mark before the first section")
            << "\xEF\xBB\xBF" + header + "Mod=Zelkora\r\n"
            << "Zelkora";
    }

    void readString() {
        QFETCH(QByteArray, content);
        QFETCH(QString, expected);
        WriteFile(IniPath(), content);
        const vrx::IniFile file(IniPath());
        // Section and key are spelled in another case than in the rows, so every row that finds
        // its entry also proves that names match in any case. "<default>" tells an absent entry
        // from an empty one.
        QCOMPARE(file.ReadString(QStringLiteral("launcher"), QStringLiteral("MOD"),
                                 QStringLiteral("<default>")),
                 expected);
    }

    void writes_data() {
        QTest::addColumn<bool>("exists");
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QByteArray>("after");
        QTest::newRow("creates the file") << false << QByteArray() << "LAUNCHER"
                                          << "AutoStart"
                                          << "0" << QByteArray("[LAUNCHER]\r\nAutoStart=0\r\n");
        QTest::newRow("empty file") << true << QByteArray() << "LAUNCHER"
                                    << "Mod"
                                    << "x" << QByteArray("[LAUNCHER]\r\nMod=x\r\n");
        // The entry's line is rebuilt as name=value: the name keeps the file's spelling, while its
        // indent and the blanks around "=" go. Every other line stays as it was, even "A = 1 "
        // with its trailing blank.
        QTest::newRow("replaces in place, keeps the rest")
            << true
            << QByteArray("; settings\r\n[Other]\r\nA = 1 \r\n\r\n[launcher]\r\n  autostart = 1\r\n"
                          "Update=33\r\n")
            << "LAUNCHER"
            << "AutoStart"
            << "0"
            << QByteArray("; settings\r\n[Other]\r\nA = 1 \r\n\r\n[launcher]\r\nautostart=0\r\n"
                          "Update=33\r\n");
        QTest::newRow("replaces only the first entry")
            << true << QByteArray("[LAUNCHER]\nMod=a\nMod=b\n") << "LAUNCHER"
            << "Mod"
            << "c" << QByteArray("[LAUNCHER]\nMod=c\nMod=b\n");
        // A new key goes behind the section's last line that is not blank. Here that is the
        // comment "; next"; in the row below it is the header itself, so the blank line before
        // [Other] stays in place.
        QTest::newRow("adds the key at the end of its section")
            << true
            << QByteArray("[LAUNCHER]\r\nAutoStart=1\r\n\r\n; next\r\n[Other]\r\nMod=keep\r\n")
            << "LAUNCHER"
            << "Mod"
            << "Zelkora"
            << QByteArray("[LAUNCHER]\r\nAutoStart=1\r\n\r\n; next\r\nMod=Zelkora\r\n[Other]\r\n"
                          "Mod=keep\r\n");
        QTest::newRow("adds the key behind a bare header")
            << true << QByteArray("[LAUNCHER]\r\n\r\n[Other]\r\n") << "LAUNCHER"
            << "Update"
            << "34" << QByteArray("[LAUNCHER]\r\nUpdate=34\r\n\r\n[Other]\r\n");
        QTest::newRow("adds the section at the end, LF kept")
            << true << QByteArray("[Other]\nA=1\n") << "LAUNCHER"
            << "Mod"
            << "x" << QByteArray("[Other]\nA=1\n[LAUNCHER]\nMod=x\n");
        // The unfinished last line must first get a break, or the new entry would run on from
        // "Update=1". The break is the kind the file already uses, LF here; a file with no break
        // at all gets CR LF.
        QTest::newRow("last line without break")
            << true << QByteArray("[LAUNCHER]\nUpdate=1") << "LAUNCHER"
            << "Mod"
            << "x" << QByteArray("[LAUNCHER]\nUpdate=1\nMod=x\n");
        QTest::newRow("replacing keeps a missing last break")
            << true << QByteArray("[LAUNCHER]\r\nUpdate=1") << "LAUNCHER"
            << "Update"
            << "2" << QByteArray("[LAUNCHER]\r\nUpdate=2");
        QTest::newRow("CR breaks") << true << QByteArray("[Other]\rA=1\r") << "LAUNCHER"
                                   << "Mod"
                                   << "x" << QByteArray("[Other]\rA=1\r[LAUNCHER]\rMod=x\r");
        QTest::newRow("single line without break")
            << true << QByteArray("; note") << "LAUNCHER"
            << "Mod"
            << "x" << QByteArray("; note\r\n[LAUNCHER]\r\nMod=x\r\n");
        // Only the text of the line is replaced, not its break: Update keeps its lone CR while its
        // neighbours keep CR LF and LF.
        QTest::newRow("mixed breaks kept")
            << true << QByteArray("[LAUNCHER]\nA=1\r\nUpdate=1\rB=2\n") << "LAUNCHER"
            << "Update"
            << "-5" << QByteArray("[LAUNCHER]\nA=1\r\nUpdate=-5\rB=2\n");
        // QByteArrayLiteral takes the length from the literal. QByteArray built from a plain char
        // pointer would end at the \x00, and the rest of the file would be missing from the test.
        QTest::newRow("other bytes kept")
            << true << QByteArrayLiteral("[\xe9t\xe9]\r\n\xff=\x01\x00x\r\n[LAUNCHER]\r\nMod=a\r\n")
            << "LAUNCHER"
            << "Mod" << QString::fromUtf8("M\xc3\xb6\x64")
            << QByteArrayLiteral(
                   "[\xe9t\xe9]\r\n\xff=\x01\x00x\r\n[LAUNCHER]\r\nMod=M\xc3\xb6\x64\r\n");
        QTest::newRow("value in other bytes written as them")
            << true << QByteArray("[LAUNCHER]\r\nMod=a\r\n") << "LAUNCHER"
            << "Mod" << vrx::TextFromBytes("caf\xe9")
            << QByteArray("[LAUNCHER]\r\nMod=caf\xe9\r\n");
        QTest::newRow("empty value") << true << QByteArray("[LAUNCHER]\r\nMod=x\r\n") << "LAUNCHER"
                                     << "Mod"
                                     << "" << QByteArray("[LAUNCHER]\r\nMod=\r\n");
        QTest::newRow("byte-order mark kept")
            << true << QByteArray("\xEF\xBB\xBF[LAUNCHER]\r\nMod=a\r\n") << "LAUNCHER"
            << "Mod"
            << "b" << QByteArray("\xEF\xBB\xBF[LAUNCHER]\r\nMod=b\r\n");
    }

    // A value with a line break would smuggle in an entry of its own (a mod folder's name can
    // hold one), so it is refused and the file stays as it was.
    void lineBreaksAreRefused_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::newRow("LF in the value") << "Mod"
                                         << "x\nPrimaryHost=evil.example";
        QTest::newRow("CR in the value") << "Mod"
                                         << "x\r[Other]";
        QTest::newRow("LF in the key") << "Mod\nUpdateKey"
                                       << "x";
    }

    void lineBreaksAreRefused() {
        QFETCH(QString, key);
        QFETCH(QString, value);
        const QByteArray before = "[LAUNCHER]\r\nMod=a\r\n";
        WriteFile(IniPath(), before);
        vrx::IniFile file(IniPath());
        try {
            file.WriteString(QStringLiteral("LAUNCHER"), key, value);
            QFAIL("no error raised");
        } catch (const vrx::LauncherError &error) {
            // The refusal carries the same message as a write that fails on disk, so callers need
            // to handle only one kind of error.
            QCOMPARE(error.Message, QStringLiteral("Unable to write to ") + IniPath());
        }
        QCOMPARE(ReadFile(IniPath()), before);
    }

    void writes() {
        QFETCH(bool, exists);
        QFETCH(QByteArray, before);
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(QByteArray, after);
        // "creates the file" and "empty file" both have empty bytes in before; only this flag
        // tells a missing file from one of zero length.
        if (exists) {
            WriteFile(IniPath(), before);
        }
        vrx::IniFile file(IniPath());
        RequireWrite(file, section, key, value);
        QCOMPARE(ReadFile(IniPath()), after);
        QCOMPARE(file.ReadString(section, key, QStringLiteral("<default>")), value);
        // No temporary file is left beside it.
        QCOMPARE(QDir(AppDir() + QStringLiteral("basevrx")).entryList(QDir::Files),
                 QStringList{QStringLiteral("vrxsetup.ini")});
    }

    void launcherWritesAndReadsBack() {
        vrx::LauncherSettings settings(AppDir());
        settings.WriteAutoStart(false);
        settings.WriteUpdate(34);
        settings.WriteMod(QStringLiteral("Zelkora"));
        // Entries stand in the order they were first written. The second round below changes
        // AutoStart and Update where they are, so Mod stays last.
        QCOMPARE(ReadFile(IniPath()),
                 QByteArray("[LAUNCHER]\r\nAutoStart=0\r\nUpdate=34\r\nMod=Zelkora\r\n"));
        settings.WriteAutoStart(true);
        settings.WriteUpdate(-2147483647 - 1);
        QCOMPARE(ReadFile(IniPath()),
                 QByteArray("[LAUNCHER]\r\nAutoStart=1\r\nUpdate=-2147483648\r\nMod=Zelkora\r\n"));
        // A second object on the same folder shows that the values come from the file and not from
        // something the first one remembers.
        const vrx::LauncherSettings again(AppDir());
        QCOMPARE(again.ReadAutoStart(), true);
        QCOMPARE(again.ReadUpdate(), -2147483647 - 1);
        QCOMPARE(again.ReadMod(), QStringLiteral("Zelkora"));
    }

    void writeToReadOnlyFileFails() {
        const QByteArray before = "[LAUNCHER]\r\nAutoStart=1\r\n";
        WriteFile(IniPath(), before);
        QVERIFY(QFile::setPermissions(IniPath(),
                                      QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
        vrx::LauncherSettings settings(AppDir());
        try {
            settings.WriteAutoStart(false);
            QFAIL("no error raised");
        } catch (const vrx::LauncherError &error) {
            QCOMPARE(error.Message, QStringLiteral("Unable to write to ") + IniPath());
        }
        // Made writable again before the checks below, as a failing QCOMPARE returns at once and
        // init() has to delete this file for the next test.
        QFile::setPermissions(IniPath(), QFile::ReadOwner | QFile::WriteOwner);
        QCOMPARE(ReadFile(IniPath()), before);
        // The object whose write failed must still report what the file holds, not the value it
        // could not save.
        QCOMPARE(settings.ReadAutoStart(), true);
    }

    void writeIntoMissingFolderFails() {
        QVERIFY(QDir(AppDir() + QStringLiteral("basevrx")).removeRecursively());
        vrx::LauncherSettings settings(AppDir());
        try {
            settings.WriteMod(QStringLiteral("x"));
            QFAIL("no error raised");
        } catch (const vrx::LauncherError &error) {
            QCOMPARE(error.Message, QStringLiteral("Unable to write to ") + IniPath());
        }
        // The write must not create the missing folder on its own, nor leave an empty one behind
        // when it fails.
        QVERIFY(!QFileInfo::exists(AppDir() + QStringLiteral("basevrx")));
    }

    void writeOverFolderFails() {
        // A directory with the INI file's name takes its place. The write must fail, and the check
        // after it makes sure the directory was not replaced by a file.
        QVERIFY(QDir().mkpath(IniPath()));
        vrx::LauncherSettings settings(AppDir());
        QVERIFY_THROWS_EXCEPTION(vrx::LauncherError, settings.WriteUpdate(1));
        QVERIFY(QFileInfo(IniPath()).isDir());
    }
};

// Runs the tests on a QCoreApplication, so no display is needed. The .moc include below is
// required because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestSettings)
#include "test_settings.moc"
