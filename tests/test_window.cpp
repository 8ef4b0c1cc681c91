// The real window on the offscreen platform: its controls, the log's scroll bar and how it
// keeps up with floods, the progress bar, the autostart timer, the Autostart toggle and how
// closing interacts with start-up.
#include "app/Launcher.h"
#include "core/LauncherState.h"
#include "core/Lifecycle.h"
#include "net/HttpClient.h"
#include "platform/ByteText.h"
#include "support/Installation.h"
#include "support/RecordingBoxes.h"
#include "support/StartupRun.h"
#include "support/TestFiles.h"
#include "ui/LauncherApplication.h"
#include "ui/MessageLog.h"
#include "ui/TForm1.h"
#ifndef Q_OS_WIN
#include "platform/DesktopRegistration.h"
#endif

#include <QFile>
#include <QImageReader>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryFile>
#include <QTextBlock>
#include <QtTest>

#include <cstdio>
#include <functional>
#include <unistd.h>

using namespace vrx;
using namespace vrx::test;

namespace {

// One window with its launcher over a temporary installation.
struct Fixture {
    explicit Fixture(Installation &install)
        : Life([this] { ++Quits; }), Form(Boxes, Life), Client(CreateHttpClient()),
          Logic(State, Form, Life, *Client, install.AppDir(), {}, UnsignedBuild()) {
        Form.SetLauncher(&Logic);
        State.AppDir = install.AppDir();
        State.GameExe = QStringLiteral("VRX.exe");
    }

    int Quits = 0;
    LauncherState State;
    RecordingBoxes Boxes;
    Lifecycle Life;
    TForm1 Form;
    std::unique_ptr<HttpClient> Client;
    Launcher Logic;
};

// What the call writes to standard output.
QByteArray CaptureOutput(const std::function<void()> &call) {
    QTemporaryFile file;
    if (!file.open()) {
        return "cannot capture: no temporary file";
    }
    std::fflush(stdout);
    const int saved = ::dup(STDOUT_FILENO);
    ::dup2(file.handle(), STDOUT_FILENO);
    call();
    std::fflush(stdout);
    ::dup2(saved, STDOUT_FILENO);
    ::close(saved);
    file.seek(0);
    return file.readAll();
}

// Counts the paint events a widget gets.
struct PaintCounter : QObject {
    bool eventFilter(QObject *, QEvent *event) override {
        Paints += event->type() == QEvent::Paint ? 1 : 0;
        return false;
    }
    int Paints = 0;
};

QStringList Numbered(int count) {
    QStringList lines;
    for (int i = 0; i < count; ++i) {
        lines << QStringLiteral("Line %1").arg(i);
    }
    return lines;
}

} // namespace

class TestWindow : public QObject {
    Q_OBJECT

private slots:
    void controlsAsDesigned();
    void desktopKnowsTheWindow();
    void aboutText();
    void aboutBoxShowsPlainLines();
    void scrollBarAfterTwelveDisplayedLines_data();
    void scrollBarAfterTwelveDisplayedLines();
    void logKeepsUpWithFloods();
    void logKeepsTheNewestLines();
    void keptBytesShowAsReplacement();
    void progressScalesLargeBodies();
    void progressDrawnInTheNormalCycle();
    void autostartFiresOnceAfterOneSecond();
    void autostartPrevented_data();
    void autostartPrevented();
    void autostartToggleWritesAndLogs();
    void autostartToggleOnReadOnlySettings();
    void closeDuringStartupEndsAfterIt();
    void closeAfterStartupEndsAtOnce();
};

void TestWindow::controlsAsDesigned() {
    Installation install;
    Fixture f(install);
    TForm1 &form = f.Form;
    QCOMPARE(form.centralWidget()->size(), QSize(353, 247));
    QCOMPARE(form.minimumSize(), form.maximumSize()); // fixed frame
    QVERIFY(!(form.windowFlags() & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(form.windowFlags() & Qt::WindowMaximizeButtonHint));
    QCOMPARE(form.Memo1->geometry(), QRect(0, 0, 353, 185));
    QVERIFY(form.Memo1->isReadOnly());
    QCOMPARE(form.Memo1->palette().color(QPalette::Base), QColor(0, 0, 128));
    QCOMPARE(form.Memo1->palette().color(QPalette::Text), QColor(255, 255, 0));
    QCOMPARE(form.Memo1->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QCOMPARE(form.ProgressBar1->geometry(), QRect(0, 185, 353, 17));
    QCOMPARE(form.ProgressBar1->maximum(), 100);
    QCOMPARE(form.Button1->geometry(), QRect(8, 208, 337, 33));
    QCOMPARE(form.Button1->text(), QStringLiteral("Start VRX"));
    QVERIFY(!form.Button1->isEnabled());
    QVERIFY(!form.Timer1.isActive());
    QCOMPARE(form.Timer1.interval(), 1000);

    QCOMPARE(form.Launcher1->title(), QStringLiteral("Launcher"));
    QStringList launcherItems;
    for (QAction *action : form.Launcher1->actions()) {
        launcherItems << (action->isSeparator() ? QStringLiteral("-") : action->text());
    }
    QCOMPARE(launcherItems,
             (QStringList{"Start VRX", "Autostart", "Verify game files", "-", "Exit"}));
    QVERIFY(form.Autostart1->isCheckable() && form.Autostart1->isChecked());
    // Usable only once the start-up's update is over.
    QVERIFY(!form.VerifyGameFiles1->isEnabled());
    QCOMPARE(form.Mods1->actions().size(), 1);
    QCOMPARE(form.VRX1->text(), QStringLiteral("VRX"));
    QVERIFY(form.VRX1->font().bold());
    QVERIFY(!form.VRX1->isChecked());
    QCOMPARE(form.About1->text(), QStringLiteral("About..."));

    // Mod items join the radio group: checking one clears the others.
    form.AddModItem(QStringLiteral("Zelkora"));
    form.CheckModItem(1);
    form.CheckModItem(0);
    QVERIFY(form.VRX1->isChecked());
    QVERIFY(!form.Mods1->actions().at(1)->isChecked());
}

// A taskbar ties the window to the launcher's menu entry by its desktop file name, and shows
// the entry's icon on it.
void TestWindow::desktopKnowsTheWindow() {
    LauncherApplication::ShowAsDesktopApplication();
    Installation install;
    Fixture f(install);
#ifndef Q_OS_WIN
    QCOMPARE(QGuiApplication::desktopFileName() + QStringLiteral(".desktop"),
             DesktopRegistration::MenuEntryId);
#endif
    if (!QImageReader::supportedImageFormats().contains("svg")) {
        // The Windows build links no SVG support; on Linux libqt6svg6 brings it (scripts/setup.sh).
        QSKIP("this build of Qt draws no SVG icons");
    }
    const QImage icon = f.Form.windowIcon().pixmap(64, 64).toImage();
    QVERIFY(!icon.isNull());
    // The navy ground and the yellow V of Launcher.svg.
    QCOMPARE(icon.pixelColor(12, 32), QColor(0, 0, 128));
    QCOMPARE(icon.pixelColor(32, 44), QColor(255, 255, 0));
}

void TestWindow::aboutText() {
    const QStringList lines = TForm1::AboutText().split(QStringLiteral("\n\r"));
    QCOMPARE(lines.size(), 5);
    QVERIFY(lines.at(0).startsWith(QStringLiteral("On any questions please contact ")));
    QVERIFY(lines.at(0).endsWith(QLatin1Char(',')));
    QVERIFY(lines.at(1).startsWith(QStringLiteral("or IRC channel ")));
    QVERIFY(lines.at(2).isEmpty());
    QVERIFY(lines.at(3).startsWith(QStringLiteral("Author: ")));
    QCOMPARE(lines.at(4), QStringLiteral("Version: 1.2.5"));
}

// The box and standard output show the five lines with plain line breaks: Qt would draw each
// LF CR separator as two.
void TestWindow::aboutBoxShowsPlainLines() {
    Installation install;
    Fixture f(install);
    const QByteArray printed = CaptureOutput([&f] { f.Form.About1->trigger(); });
    const QString shown = TForm1::AboutText().split(QStringLiteral("\n\r")).join(u'\n');
    QCOMPARE(f.Boxes.Messages, QStringList{shown});
    QVERIFY(!shown.contains(u'\r'));
    QCOMPARE(printed, shown.toUtf8() + '\n');
}

void TestWindow::scrollBarAfterTwelveDisplayedLines_data() {
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<bool>("scrollBar");
    const QStringList twelve(12, QStringLiteral("Short line."));
    QTest::newRow("12 lines") << twelve << false;
    QTest::newRow("13 lines") << (twelve + QStringList{QStringLiteral("one more")}) << true;
    const QString wide(200, QLatin1Char('x'));
    QTest::newRow("11 lines and a wrapped one")
        << (QStringList(11, QStringLiteral("Short line.")) + QStringList{wide}) << true;
}

void TestWindow::scrollBarAfterTwelveDisplayedLines() {
    QFETCH(QStringList, messages);
    QFETCH(bool, scrollBar);
    Installation install;
    Fixture f(install);
    f.Form.ClearLog();
    for (const QString &message : messages) {
        f.Form.AddMsg(message);
    }
    QTRY_VERIFY_WITH_TIMEOUT(f.Form.LogCaughtUp(), 60000);
    QCOMPARE(f.Form.Memo1->toPlainText(), messages.join(u'\n'));
    QCOMPARE(f.Form.Memo1->verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOn, scrollBar);
    // Once on, it stays on.
    if (scrollBar) {
        f.Form.ClearLog();
        QCOMPARE(f.Form.Memo1->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    }
}

// A name in other bytes keeps them for the disk and the output; what the window draws shows
// each such byte as U+FFFD, in the log, a box, the caption and a mod's menu item alike.
void TestWindow::keptBytesShowAsReplacement() {
    Installation install;
    Fixture f(install);
    const QString name = TextFromBytes("caf\xe9");
    const QString shown = QStringLiteral("caf\uFFFD");
    f.Form.ClearLog();
    f.Form.AddMsg(name);
    f.Form.ShowMessage(name);
    f.Form.SetCaption(name);
    f.Form.AddModItem(name);
    QTRY_VERIFY_WITH_TIMEOUT(f.Form.LogCaughtUp(), 60000);
    QCOMPARE(f.Form.Memo1->toPlainText(), shown);
    QCOMPARE(f.Boxes.Messages, QStringList{shown});
    QCOMPARE(f.Form.windowTitle(), shown);
    QCOMPARE(f.Form.Mods1->actions().last()->text(), shown);
}

// Lines come faster than anyone can read: standard output gets each at once, the log shows
// them all in order but lays itself out at most about 30 times a second.
void TestWindow::logKeepsUpWithFloods() {
    Installation install;
    Fixture f(install);
    f.Form.ClearLog();
    int layouts = 0;
    connect(f.Form.Memo1->document(), &QTextDocument::contentsChange, this,
            [&layouts] { ++layouts; });
    const QStringList lines = Numbered(3000);
    QElapsedTimer clock;
    clock.start();
    const QByteArray printed = CaptureOutput([&] {
        for (qsizetype i = 0; i < lines.size(); ++i) {
            f.Form.AddMsg(lines.at(i));
            if (i % 10 == 0) {
                QCoreApplication::processEvents(); // as a transfer's wait does between events
            }
        }
    });
    QCOMPARE(printed, lines.join(u'\n').toUtf8() + '\n');
    QTRY_VERIFY_WITH_TIMEOUT(f.Form.LogCaughtUp(), 60000);
    const qint64 elapsed = clock.elapsed();
    QVERIFY2(layouts <= elapsed / 30 + 2,
             qPrintable(QStringLiteral("%1 layouts in %2 ms").arg(layouts).arg(elapsed)));
    QCOMPARE(f.Form.Memo1->toPlainText(), lines.join(u'\n'));
    QCOMPARE(f.Form.Memo1->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
}

// A flood of lines cannot eat the memory: the log keeps the newest few thousand.
void TestWindow::logKeepsTheNewestLines() {
    Installation install;
    Fixture f(install);
    f.Form.ClearLog();
    const QStringList lines = Numbered(MessageLog::MaxLines + 100);
    CaptureOutput([&] {
        for (const QString &line : lines) {
            f.Form.AddMsg(line);
        }
    });
    QTRY_VERIFY_WITH_TIMEOUT(f.Form.LogCaughtUp(), 60000);
    QCOMPARE(f.Form.Memo1->blockCount(), MessageLog::MaxLines);
    QCOMPARE(f.Form.Memo1->document()->firstBlock().text(), lines.at(100));
    QCOMPARE(f.Form.Memo1->document()->lastBlock().text(), lines.last());
}

void TestWindow::progressScalesLargeBodies() {
    Installation install;
    Fixture f(install);
    const qint64 fiveGiB = qint64(5) << 30;
    f.Form.SetProgressMax(fiveGiB);
    f.Form.SetProgress(fiveGiB / 2);
    QVERIFY(f.Form.ProgressBar1->maximum() > 0);
    QCOMPARE(f.Form.ProgressBar1->value(), f.Form.ProgressBar1->maximum() / 2);
    f.Form.SetProgressMax(1536);
    f.Form.SetProgress(1000);
    QCOMPARE(f.Form.ProgressBar1->maximum(), 1536);
    QCOMPARE(f.Form.ProgressBar1->value(), 1000);
}

// A transfer reports far more often than the bar can show: it changes only when it would be
// drawn differently, and it is drawn with the window's next paint, never on the spot.
void TestWindow::progressDrawnInTheNormalCycle() {
    Installation install;
    Fixture f(install);
    f.Form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.Form, 60000));
    PaintCounter counter;
    f.Form.ProgressBar1->installEventFilter(&counter);
    QSignalSpy changes(f.Form.ProgressBar1, &QProgressBar::valueChanged);

    const qint64 size = 10'000'000;
    f.Form.SetProgress(0);
    f.Form.SetProgressMax(size);
    for (qint64 position = 0; position <= size; position += 1000) {
        f.Form.SetProgress(position);
    }
    QCOMPARE(counter.Paints, 0);
    QVERIFY2(changes.count() <= f.Form.ProgressBar1->width() + 1,
             qPrintable(QString::number(changes.count())));
    QCOMPARE(f.Form.ProgressBar1->value(), f.Form.ProgressBar1->maximum());
    QTRY_VERIFY_WITH_TIMEOUT(counter.Paints > 0, 60000);
}

void TestWindow::autostartFiresOnceAfterOneSecond() {
    Installation install;
    install.AddStandInGame();
    Fixture f(install);
    f.State.AutoStartReady = true;
    QSignalSpy fired(&f.Form.Timer1, &QTimer::timeout);
    QElapsedTimer clock;
    clock.start();
    f.Form.ArmTimer();
    QVERIFY(!f.Life.IsEndRequested());
    QVERIFY(fired.wait(60000));
    QVERIFY2(clock.elapsed() >= 950, qPrintable(QString::number(clock.elapsed()))); // coarse: 5%
    QVERIFY(f.Life.IsEndRequested());
    QVERIFY(!f.Form.Timer1.isActive());
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(install.Path(QStringLiteral("VRX.exe.started"))), 60000);
    QCOMPARE(fired.count(), 1);
    QCOMPARE(install.GameStart().mid(1), QStringList());
}

void TestWindow::autostartPrevented_data() {
    QTest::addColumn<QString>("action");
    QTest::newRow("menu opened") << QStringLiteral("menu");
    QTest::newRow("key on the window") << QStringLiteral("key");
    QTest::newRow("click in the log") << QStringLiteral("log click");
    QTest::newRow("click on the window") << QStringLiteral("form click");
    QTest::newRow("autostart unchecked") << QStringLiteral("unchecked");
    QTest::newRow("no update check passed") << QStringLiteral("not ready");
}

void TestWindow::autostartPrevented() {
    QFETCH(QString, action);
    Installation install;
    install.AddStandInGame();
    install.AddBaseFolder();
    Fixture f(install);
    f.Form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.Form, 60000));
    f.State.AutoStartReady = action != QLatin1String("not ready");
    f.Form.SetAutostartChecked(action != QLatin1String("unchecked"));
    QSignalSpy fired(&f.Form.Timer1, &QTimer::timeout);
    f.Form.ArmTimer();
    if (action == QLatin1String("menu")) {
        f.Form.Mods1->popup(f.Form.mapToGlobal(QPoint(0, 0)));
        QTRY_VERIFY_WITH_TIMEOUT(f.Form.Mods1->isVisible(), 60000);
        f.Form.Mods1->close();
    } else if (action == QLatin1String("key")) {
        f.Form.setFocus();
        f.Form.Memo1->clearFocus();
        f.Form.Button1->clearFocus();
        QTest::keyClick(&f.Form, Qt::Key_A);
    } else if (action == QLatin1String("log click")) {
        QTest::mouseClick(f.Form.Memo1->viewport(), Qt::LeftButton);
    } else if (action == QLatin1String("form click")) {
        QTest::mouseClick(f.Form.centralWidget(), Qt::LeftButton, {}, QPoint(2, 205));
    }
    // A timer still armed runs its course, and must then start nothing.
    if (f.Form.Timer1.isActive()) {
        QVERIFY(fired.wait(60000));
    }
    QVERIFY(!f.Life.IsEndRequested());
    QVERIFY(!f.Form.Timer1.isActive());
    QVERIFY(!QFile::exists(install.Path(QStringLiteral("VRX.exe.started"))));
}

void TestWindow::autostartToggleWritesAndLogs() {
    Installation install;
    install.AddBaseFolder();
    Fixture f(install);
    f.Form.ClearLog();
    f.Form.Autostart1->trigger(); // checked -> unchecked
    f.Form.Autostart1->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(f.Form.Memo1->toPlainText(),
                              QStringLiteral("Autostart Disabled.\nAutostart Enabled."), 60000);
    const QByteArray ini = ReadFile(install.Path(QStringLiteral("basevrx/vrxsetup.ini")));
    QVERIFY2(ini.contains("AutoStart=1"), ini.constData());
    f.Form.Autostart1->trigger();
    QVERIFY(ReadFile(install.Path(QStringLiteral("basevrx/vrxsetup.ini"))).contains("AutoStart=0"));
}

void TestWindow::autostartToggleOnReadOnlySettings() {
    Installation install;
    install.AddBaseFolder();
    install.WriteSettings(QStringLiteral("[LAUNCHER]\r\nAutoStart=1\r\n"));
    const QString ini = install.Path(QStringLiteral("basevrx/vrxsetup.ini"));
    QFile::setPermissions(ini, QFile::ReadOwner | QFile::ReadGroup);
    Fixture f(install);
    f.Form.ClearLog();
    f.Form.Autostart1->trigger();
    QCOMPARE(f.Boxes.Errors, QStringList{QStringLiteral("Unable to write to ") + ini});
    QVERIFY(!f.Form.Autostart1->isChecked()); // the check mark keeps its new state
    QCOMPARE(ReadFile(ini), QByteArray("[LAUNCHER]\r\nAutoStart=1\r\n"));
    QTRY_VERIFY_WITH_TIMEOUT(f.Form.LogCaughtUp(), 60000);
    QVERIFY(f.Form.Memo1->toPlainText().isEmpty());
}

void TestWindow::closeDuringStartupEndsAfterIt() {
    Installation install;
    Fixture f(install);
    f.Life.BeginStartup();
    f.Form.show();
    f.Form.Exit1->trigger();
    QVERIFY(!f.Form.isVisible());
    QCOMPARE(f.Quits, 0); // a waiting transfer must not be cut short
    QVERIFY(f.Life.EndStartup());
    QCOMPARE(f.Quits, 0); // the entry point ends the program itself
}

void TestWindow::closeAfterStartupEndsAtOnce() {
    Installation install;
    Fixture f(install);
    f.Form.show();
    QVERIFY(f.Form.close());
    QCOMPARE(f.Quits, 1);
}

QTEST_MAIN(TestWindow)
#include "test_window.moc"
