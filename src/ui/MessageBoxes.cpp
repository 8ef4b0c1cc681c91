#include "ui/MessageBoxes.h"

#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>

namespace vrx {

namespace {

void ShowBox(QWidget *owner, const QString &text, QMessageBox::Icon icon) {
    QMessageBox box(icon, ApplicationTitle, text, QMessageBox::Ok, owner);
    box.setTextFormat(Qt::PlainText);
    box.adjustSize();
    // Centred on the screen rather than on the window, which may not be visible yet.
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        QRect frame = box.frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        box.move(frame.topLeft());
    }
    box.exec();
}

} // namespace

void MessageBoxPresenter::ShowMessage(QWidget *owner, const QString &text) {
    ShowBox(owner, text, QMessageBox::NoIcon);
}

void MessageBoxPresenter::ShowError(QWidget *owner, const QString &text) {
    ShowBox(owner, text, QMessageBox::Critical);
}

} // namespace vrx
