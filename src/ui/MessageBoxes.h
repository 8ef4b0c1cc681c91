#pragma once

#include <QString>

class QWidget;

namespace vrx {

// The one place where modal boxes are shown, so tests can replace it and never block.
class BoxPresenter {
public:
    virtual ~BoxPresenter() = default;
    virtual void ShowMessage(QWidget *owner, const QString &text) = 0;
    virtual void ShowError(QWidget *owner, const QString &text) = 0;
};

inline const QString ApplicationTitle = QStringLiteral("Quarrelon Launcher");

// Real message boxes: titled with the application's title, one OK button.
class MessageBoxPresenter : public BoxPresenter {
public:
    void ShowMessage(QWidget *owner, const QString &text) override;
    void ShowError(QWidget *owner, const QString &text) override;
};

// Without a display nobody could ever close a box, and the launcher would wait for good. The
// window has already put the text on standard output; the box counts as closed at once.
class UnattendedBoxPresenter : public BoxPresenter {
public:
    void ShowMessage(QWidget *, const QString &) override {}
    void ShowError(QWidget *, const QString &) override {}
};

} // namespace vrx
