// The launcher's own application object, made from a command line full of Qt's options: the
// options stay the launcher's arguments, and none of them changes the window.
#include "core/Lifecycle.h"
#include "support/RecordingBoxes.h"
#include "ui/LauncherApplication.h"
#include "ui/TForm1.h"

#include <QApplication>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QStyle>
#include <QtTest>

#include <memory>
#include <vector>

using namespace vrx;

class TestQtOptions : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void argumentsStayTheLaunchers();
    void windowIgnoresQtOptions();

private:
    QStringList Given;
    std::vector<QByteArray> Storage;
    std::vector<char *> Argv;
    std::unique_ptr<LauncherApplication> Application;
};

void TestQtOptions::initTestCase() {
    Given = QStringList{"-style",
                        "windows",
                        "-reverse",
                        "-platform",
                        "xcb",
                        "--style=windows",
                        "-session",
                        "x",
                        "-qwindowgeometry",
                        "1x1+5+5",
                        "-qwindowtitle",
                        "T",
                        "-stylesheet",
                        "none.qss",
                        "+connect",
                        "vrx://10.0.0.5:700/"};
    Storage.emplace_back("Launcher.exe");
    for (const QString &argument : Given) {
        Storage.push_back(argument.toLocal8Bit());
    }
    for (QByteArray &bytes : Storage) {
        Argv.push_back(bytes.data());
    }
    Argv.push_back(nullptr);
    // Given to Qt, "-platform xcb" would end this process: the tests run without X.
    Application = std::make_unique<LauncherApplication>(int(Storage.size()), Argv.data());
}

void TestQtOptions::cleanupTestCase() {
    Application.reset();
}

void TestQtOptions::argumentsStayTheLaunchers() {
    QCOMPARE(QCoreApplication::arguments(), QStringList{"Launcher.exe"});
#ifdef Q_OS_WIN
    QSKIP("Windows gives the launcher its arguments from the process's own command line, not "
          "from the argv made here; test_platform_commandline reads such command lines");
#endif
    QCOMPARE(Application->Arguments(), Given);
}

void TestQtOptions::windowIgnoresQtOptions() {
    test::RecordingBoxes boxes;
    Lifecycle life(nullptr);
    TForm1 form(boxes, life);
    form.SetCaption(QStringLiteral("VRX Launcher "));
    form.ShowWindow();
    QVERIFY(QTest::qWaitForWindowExposed(&form, 60000));

    QCOMPARE(QGuiApplication::layoutDirection(), Qt::LeftToRight);
    QCOMPARE(form.layoutDirection(), Qt::LeftToRight);
    QCOMPARE(form.windowTitle(), QStringLiteral("VRX Launcher "));
#if QT_CONFIG(style_stylesheet)
    // The Windows build's Qt has no style sheets at all, so "-stylesheet" cannot reach it.
    QVERIFY(form.styleSheet().isEmpty() && qApp->styleSheet().isEmpty());
#endif
    QVERIFY(QApplication::style()->name().toLower() != QLatin1String("windows"));
    QCOMPARE(form.size(), QSize(353, 247 + form.menuBar()->sizeHint().height()));
    // Not mirrored: the log sits at the left edge and the first menu leads the bar.
    QCOMPARE(form.Memo1->geometry().topLeft(), QPoint(0, 0));
    const QRect first = form.menuBar()->actionGeometry(form.menuBar()->actions().first());
    const QRect last = form.menuBar()->actionGeometry(form.menuBar()->actions().last());
    QVERIFY(first.left() < last.left());
}

int main(int argc, char *argv[]) {
    // The application is the one under test, made in initTestCase.
    TestQtOptions test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_qtoptions.moc"
