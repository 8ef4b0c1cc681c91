// The real window on the offscreen platform: its controls, the log's scroll bar, the
// autostart timer, the Autostart toggle and how closing interacts with start-up.
#include "app/Launcher.h"
#include "core/LauncherState.h"
#include "core/Lifecycle.h"
#include "support/Installation.h"
#include "support/RecordingBoxes.h"
#include "support/TestFiles.h"
#include "ui/TForm1.h"
#include "update/HttpClient.h"

#include <QFile>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QtTest>

using namespace vrx;
using namespace vrx::test;

namespace {

// One window with its launcher over a temporary installation.
struct Fixture {
    explicit Fixture(Installation &install)
        : Life([this] { ++Quits; }), Form(Boxes, Life), Client(CreateHttpClient()),
          Logic(State, Form, Life, *Client, install.AppDir(), {}) {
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

} // namespace

class TestWindow : public QObject {
    Q_OBJECT

private slots:
    void controlsAsDesigned();
    void aboutText();
    void scrollBarAfterTwelveDisplayedLines_data();
    void scrollBarAfterTwelveDisplayedLines();
    void progressScalesLargeBodies();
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
    QCOMPARE(launcherItems, (QStringList{"Start VRX", "Autostart", "-", "Exit"}));
    QVERIFY(form.Autostart1->isCheckable() && form.Autostart1->isChecked());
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
    QCOMPARE(f.Form.Memo1->verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOn, scrollBar);
    // Once on, it stays on.
    if (scrollBar) {
        f.Form.ClearLog();
        QCOMPARE(f.Form.Memo1->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    }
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

void TestWindow::autostartFiresOnceAfterOneSecond() {
    Installation install;
    install.AddStandInGame();
    Fixture f(install);
    f.State.AutoStartReady = true;
    f.Form.ArmTimer();
    QTest::qWait(500);
    QVERIFY(!QFile::exists(install.Path(QStringLiteral("VRX.exe.started"))));
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(install.Path(QStringLiteral("VRX.exe.started"))), 5000);
    QVERIFY(!f.Form.Timer1.isActive());
    QVERIFY(f.Life.IsEndRequested());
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
    QVERIFY(QTest::qWaitForWindowExposed(&f.Form));
    f.State.AutoStartReady = action != QLatin1String("not ready");
    f.Form.SetAutostartChecked(action != QLatin1String("unchecked"));
    f.Form.ArmTimer();
    if (action == QLatin1String("menu")) {
        f.Form.Mods1->popup(f.Form.mapToGlobal(QPoint(0, 0)));
        QTRY_VERIFY(f.Form.Mods1->isVisible());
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
    QTest::qWait(1500);
    QVERIFY(!QFile::exists(install.Path(QStringLiteral("VRX.exe.started"))));
    QVERIFY(!f.Life.IsEndRequested());
    QVERIFY(!f.Form.Timer1.isActive());
}

void TestWindow::autostartToggleWritesAndLogs() {
    Installation install;
    install.AddBaseFolder();
    Fixture f(install);
    f.Form.ClearLog();
    f.Form.Autostart1->trigger(); // checked -> unchecked
    f.Form.Autostart1->trigger();
    QCOMPARE(f.Form.Memo1->toPlainText(),
             QStringLiteral("Autostart Disabled.\nAutostart Enabled."));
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
