// The yardstick for a start with nothing to update: the least a Qt program with a window
// does before the player sees it. A bare QWidget is shown; on its first paint event the
// program prints "painted" and ends. Run with a display, or headless with Qt's offscreen
// platform, as the launcher runs in each case.

#include <QApplication>
#include <QWidget>

#include <cstdio>

namespace {

class FirstPaint : public QWidget {
protected:
    void paintEvent(QPaintEvent *) override {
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
    FirstPaint window;
    window.resize(480, 320);
    window.show();
    return QApplication::exec();
}
