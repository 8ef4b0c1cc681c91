#pragma once

#include "app/LauncherView.h"

#include <QMainWindow>
#include <QTimer>

class QAction;
class QActionGroup;
class QMenu;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace vrx {

class BoxPresenter;
class Launcher;
class Lifecycle;
class MessageLog;

// The launcher's only window. It owns the widgets and turns their events into calls on
// the Launcher; the logic reaches it back only through LauncherView.
class TForm1 : public QMainWindow, public LauncherView {
    Q_OBJECT
public:
    TForm1(BoxPresenter &boxes, Lifecycle &lifecycle, QWidget *parent = nullptr);

    void SetLauncher(Launcher *launcher) { Logic = launcher; }

    // LauncherView
    void ClearLog() override;
    void AddMsg(const QString &line) override;
    void EnableButton() override;
    void ArmTimer() override;
    void SetProgressMax(qint64 maximum) override;
    void SetProgress(qint64 position) override;
    void ShowMessage(const QString &text) override;
    void ShowError(const QString &text) override;
    void SetCaption(const QString &caption) override;
    void ShowWindow() override;
    void RaiseWindow() override;
    bool AutostartChecked() const override;
    void SetAutostartChecked(bool checked) override;
    void AddModItem(const QString &caption) override;
    void CheckModItem(int index) override;
    void EnableVerify(bool enabled) override;
    void ProcessPendingEvents() override;

    static QString AboutText();

    // False while logged lines still wait to be laid out in the log.
    bool LogCaughtUp() const;

    // The controls, named as the window's design names them.
    QPlainTextEdit *Memo1 = nullptr;
    QProgressBar *ProgressBar1 = nullptr;
    QPushButton *Button1 = nullptr;
    QTimer Timer1;
    QMenu *Launcher1 = nullptr;
    QMenu *Mods1 = nullptr;
    QMenu *Help1 = nullptr;
    QAction *StartVRX1 = nullptr;
    QAction *Autostart1 = nullptr;
    QAction *VerifyGameFiles1 = nullptr;
    QAction *Exit1 = nullptr;
    QAction *VRX1 = nullptr;
    QAction *About1 = nullptr;

protected:
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void BuildMenus();
    void BuildControls();
    void ConnectModItem(QAction *item);
    bool KeyIsForWindow() const;
    void DisarmTimer() { Timer1.stop(); }
    int DrawnProgress(int value) const;

    void Button1Click();
    void Timer1Timer();
    void Autostart1Click(bool checked);
    void VerifyGameFiles1Click();
    void ModClick(QAction *item);
    void About1Click();

    BoxPresenter &Boxes;
    Lifecycle &Life;
    Launcher *Logic = nullptr;
    QActionGroup *ModGroup = nullptr;
    MessageLog *Log = nullptr;
    int ProgressShift = 0; // the bar counts in ints; large bodies are scaled down
    int ProgressDrawn = 0; // pixels of the bar filled by its current value
    // The bar takes every change at once but is drawn at most at display rate: between two
    // drawings its updates are off, and this timer turns them on again, the last change
    // included.
    QTimer ProgressPaint;
    template <typename Change> void ChangeProgress(Change change);
};

} // namespace vrx
