// The yardstick for a start with nothing to update: the least a Qt program with a window
// does before the player sees it. A bare QWidget is shown; on its first paint event the
// program prints "painted" and ends. With --text the window holds a line of text instead, so
// its first paint waits for the fonts, as that of any window with words in it does. Run with
// a display, or headless with Qt's offscreen platform, as the launcher runs in each case.

#include <QApplication>
#include <QLabel>
#include <QWidget>

#include <cstdio>

namespace {

// Says "painted" once its first paint is done, and ends the program.
template <typename Base> class FirstPaint : public Base {
public:
    using Base::Base;

protected:
    void paintEvent(QPaintEvent *event) override {
        Base::paintEvent(event);
        if (Painted) {
            return;
        }
        Painted = true;
        std::puts("painted");
        std::fflush(stdout);
        QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    }

private:
    bool Painted = false;
};

} // namespace

int main(int argc, char *argv[]) {
    QApplication app(argc, argv);
    const bool text = QCoreApplication::arguments().contains(QStringLiteral("--text"));
    FirstPaint<QWidget> bare;
    FirstPaint<QLabel> line(QStringLiteral("Updates not found."));
    QWidget &window = text ? static_cast<QWidget &>(line) : bare;
    window.resize(480, 320);
    window.show();
    return QApplication::exec();
}
