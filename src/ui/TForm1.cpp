#include "ui/TForm1.h"

#include "app/Launcher.h"
#include "core/BuildConfig.h"
#include "core/Lifecycle.h"
#include "platform/ByteText.h"
#include "platform/ProcessSetup.h"
#include "ui/MessageBoxes.h"
#include "ui/MessageLog.h"

#include <QAction>
#include <QActionGroup>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>

#include <limits>

namespace vrx {

namespace {

constexpr int ClientWidth = 353;
constexpr int ClientHeight = 247;

// Qt draws both a line feed and a carriage return as a break, so the LF CR pairs of the
// launcher's texts would show as blank lines; every pair, or lone CR, becomes one break.
QString PlainLineBreaks(const QString &text) {
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'\n' || c == u'\r') {
            const QChar partner = c == u'\n' ? u'\r' : u'\n';
            if (i + 1 < text.size() && text.at(i + 1) == partner) {
                ++i;
            }
            out += u'\n';
        } else {
            out += c;
        }
    }
    return out;
}

// About the display's rate: more often, nobody sees the difference.
constexpr int ProgressPaintIntervalMs = 16;

QFont PixelFont(const QString &family, int pixels, QFont::StyleHint hint) {
    QFont font(family);
    font.setStyleHint(hint);
    font.setPixelSize(pixels);
    return font;
}

} // namespace

TForm1::TForm1(BoxPresenter &boxes, Lifecycle &lifecycle, QWidget *parent)
    : QMainWindow(parent), Boxes(boxes), Life(lifecycle) {
    setObjectName(QStringLiteral("Form1"));
    // A fixed single frame: title bar with the system menu and close box only.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setFont(PixelFont(QStringLiteral("MS Sans Serif"), 11, QFont::SansSerif));
    BuildMenus();
    BuildControls();

    Timer1.setInterval(1000);
    connect(&Timer1, &QTimer::timeout, this, &TForm1::Timer1Timer);

    // Fix the window to the client area plus the menu bar.
    adjustSize();
    setFixedSize(ClientWidth, ClientHeight + menuBar()->sizeHint().height());
}

void TForm1::BuildMenus() {
    Launcher1 = menuBar()->addMenu(QStringLiteral("Launcher"));
    StartVRX1 = Launcher1->addAction(QStringLiteral("Start VRX"));
    Autostart1 = Launcher1->addAction(QStringLiteral("Autostart"));
    Autostart1->setCheckable(true);
    Autostart1->setChecked(true);
    // Usable once the start-up's update is over.
    VerifyGameFiles1 = Launcher1->addAction(QStringLiteral("Verify game files"));
    VerifyGameFiles1->setEnabled(false);
    Launcher1->addSeparator();
    Exit1 = Launcher1->addAction(QStringLiteral("Exit"));

    Mods1 = menuBar()->addMenu(QStringLiteral("Mods"));
    ModGroup = new QActionGroup(this);
    ModGroup->setExclusive(true);
    VRX1 = Mods1->addAction(QStringLiteral("VRX"));
    QFont bold = VRX1->font();
    bold.setBold(true); // the menu's default item
    VRX1->setFont(bold);
    ConnectModItem(VRX1);

    Help1 = menuBar()->addMenu(QStringLiteral("Help"));
    About1 = Help1->addAction(QStringLiteral("About..."));

    // Opening any menu means the player is about to do something: no autostart then.
    for (QMenu *menu : {Launcher1, Mods1, Help1}) {
        connect(menu, &QMenu::aboutToShow, this, &TForm1::DisarmTimer);
    }
    connect(StartVRX1, &QAction::triggered, this, &TForm1::Button1Click);
    connect(Autostart1, &QAction::triggered, this, &TForm1::Autostart1Click);
    connect(VerifyGameFiles1, &QAction::triggered, this, &TForm1::VerifyGameFiles1Click);
    connect(Exit1, &QAction::triggered, this, &QWidget::close);
    connect(About1, &QAction::triggered, this, &TForm1::About1Click);
}

void TForm1::BuildControls() {
    auto *client = new QWidget(this);
    client->setFixedSize(ClientWidth, ClientHeight);
    client->installEventFilter(this);
    setCentralWidget(client);

    Memo1 = new QPlainTextEdit(client);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setGeometry(0, 0, ClientWidth, 185);
    Memo1->setReadOnly(true);
    Memo1->setFrameStyle(QFrame::Box | QFrame::Plain);
    Memo1->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Memo1->setFont(PixelFont(QStringLiteral("Courier New"), 11, QFont::Monospace));
    QPalette palette = Memo1->palette();
    palette.setColor(QPalette::Base, QColor(0, 0, 128));
    palette.setColor(QPalette::Text, QColor(255, 255, 0));
    Memo1->setPalette(palette);
    Memo1->setPlainText(QStringLiteral("Welcome to VRX 0.77."));
    Memo1->viewport()->installEventFilter(this);
    Log = new MessageLog(Memo1);

    ProgressBar1 = new QProgressBar(client);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setGeometry(0, 185, ClientWidth, 17);
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    ProgressBar1->setTextVisible(false);
    ProgressPaint.setSingleShot(true);
    ProgressPaint.setInterval(ProgressPaintIntervalMs);
    connect(&ProgressPaint, &QTimer::timeout, this, [this] {
        ProgressBar1->setUpdatesEnabled(true); // drawn in the window's next paint
    });

    Button1 = new QPushButton(QStringLiteral("Start VRX"), client);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(8, 208, 337, 33);
    Button1->setEnabled(false);
    connect(Button1, &QPushButton::clicked, this, &TForm1::Button1Click);

    setTabOrder(Memo1, Button1);
    setTabOrder(Button1, ProgressBar1);
}

void TForm1::ConnectModItem(QAction *item) {
    item->setCheckable(true);
    ModGroup->addAction(item);
    connect(item, &QAction::triggered, this, [this, item] { ModClick(item); });
}

void TForm1::ClearLog() {
    Log->Clear();
}

// Everything the player sees is mirrored on standard output, so a terminal or a script can
// follow the launcher: each log line here, each box's text in ShowMessage and ShowError. The
// output gets a name's exact bytes; the window, which draws text, gets ShownText.
void TForm1::AddMsg(const QString &line) {
    WriteOutputLine(line);
    Log->Add(ShownText(line));
}

bool TForm1::LogCaughtUp() const {
    return !Log->HasPending();
}

void TForm1::EnableButton() {
    Button1->setEnabled(true);
}

void TForm1::ArmTimer() {
    Timer1.start();
}

// QProgressBar repaints itself on the spot for most changes, and a transfer reports far more
// often than the screen can show: every file of an update starts the bar afresh.
template <typename Change> void TForm1::ChangeProgress(Change change) {
    if (ProgressBar1->updatesEnabled()) {
        ProgressBar1->setUpdatesEnabled(false);
    }
    change();
    if (!ProgressPaint.isActive()) {
        ProgressPaint.start();
    }
}

int TForm1::DrawnProgress(int value) const {
    const qint64 range = qint64(ProgressBar1->maximum()) - ProgressBar1->minimum();
    if (range <= 0 || value <= ProgressBar1->minimum()) {
        return 0;
    }
    return int((qint64(value) - ProgressBar1->minimum()) * ProgressBar1->width() / range);
}

void TForm1::SetProgressMax(qint64 maximum) {
    ProgressShift = 0;
    while ((maximum >> ProgressShift) > std::numeric_limits<int>::max()) {
        ++ProgressShift;
    }
    const int scaled = static_cast<int>(maximum >> ProgressShift);
    if (scaled != ProgressBar1->maximum()) {
        ChangeProgress([this, scaled] { ProgressBar1->setMaximum(scaled); });
    }
    ProgressDrawn = DrawnProgress(ProgressBar1->value());
}

void TForm1::SetProgress(qint64 position) {
    const qint64 scaled = qMax<qint64>(0, position >> ProgressShift);
    const int value = static_cast<int>(qMin<qint64>(scaled, ProgressBar1->maximum()));
    const int drawn = DrawnProgress(value);
    if (drawn == ProgressDrawn) {
        return; // the bar would look the same
    }
    ProgressDrawn = drawn;
    ChangeProgress([this, value] { ProgressBar1->setValue(value); });
}

void TForm1::ShowMessage(const QString &text) {
    const QString shown = PlainLineBreaks(text);
    WriteOutputLine(shown);
    Log->Flush();
    Boxes.ShowMessage(isVisible() ? this : nullptr, ShownText(shown));
}

void TForm1::ShowError(const QString &text) {
    const QString shown = PlainLineBreaks(text);
    WriteOutputLine(shown);
    Log->Flush();
    Boxes.ShowError(isVisible() ? this : nullptr, ShownText(shown));
}

void TForm1::SetCaption(const QString &caption) {
    setWindowTitle(ShownText(caption));
}

void TForm1::ShowWindow() {
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
    Log->Flush();
    show();
    Memo1->setCursorWidth(0); // the log is for reading: no text caret
}

void TForm1::RaiseWindow() {
    if (isMinimized()) {
        showNormal();
    }
    raise();
    activateWindow();
}

bool TForm1::AutostartChecked() const {
    return Autostart1->isChecked();
}

void TForm1::SetAutostartChecked(bool checked) {
    Autostart1->setChecked(checked);
}

void TForm1::AddModItem(const QString &caption) {
    auto *item = new QAction(ShownText(caption), this);
    ConnectModItem(item);
    Mods1->addAction(item);
}

void TForm1::CheckModItem(int index) {
    const QList<QAction *> items = Mods1->actions();
    if (index >= 0 && index < items.size()) {
        items.at(index)->setChecked(true);
    }
}

void TForm1::ProcessPendingEvents() {
    QCoreApplication::processEvents();
}

QString TForm1::AboutText() {
    // Lines are separated by LF then CR, as the Windows launcher always showed them.
    const QString separator = QStringLiteral("\n\r");
    return QStringList{QStringLiteral("On any questions please contact support@vrx-game.net,"),
                       QStringLiteral("or IRC channel irc.vrx-game.net #vrx"), QString(),
                       QStringLiteral("Author: The VRX Team"),
                       QStringLiteral("Version: ") + QLatin1String(build::LauncherVersion)}
        .join(separator);
}

void TForm1::closeEvent(QCloseEvent *event) {
    // While the start-up sequence runs, closing hides the window and stops the update; the end
    // takes effect once the sequence has unwound, which is at once.
    if (Life.IsStarting()) {
        event->ignore();
        hide();
    } else {
        event->accept();
    }
    if (Logic) {
        Logic->Exit();
    } else {
        Life.RequestEnd();
    }
}

bool TForm1::KeyIsForWindow() const {
    const QWidget *focus = focusWidget();
    return focus == nullptr || focus == this || focus == centralWidget();
}

void TForm1::keyPressEvent(QKeyEvent *event) {
    if (KeyIsForWindow()) {
        DisarmTimer(); // FormKeyDown, FormKeyPress
    }
    QMainWindow::keyPressEvent(event);
}

void TForm1::keyReleaseEvent(QKeyEvent *event) {
    if (KeyIsForWindow()) {
        DisarmTimer(); // FormKeyUp
    }
    QMainWindow::keyReleaseEvent(event);
}

bool TForm1::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() == QEvent::MouseButtonPress && Logic) {
        if (watched == Memo1->viewport()) {
            Logic->PlayerClickedWindow();
        } else if (watched == centralWidget()) {
            Logic->PlayerClickedWindow();
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void TForm1::Button1Click() {
    if (Logic) {
        Logic->StartGame();
    }
}

void TForm1::Timer1Timer() {
    DisarmTimer(); // fires at most once per arming
    if (Logic) {
        Logic->AutoStart();
    }
}

void TForm1::Autostart1Click(bool checked) {
    if (Logic) {
        Logic->SetAutostart(checked);
    }
}

void TForm1::ModClick(QAction *item) {
    if (Logic) {
        Logic->ChooseMod(static_cast<int>(Mods1->actions().indexOf(item)));
    }
}

void TForm1::About1Click() {
    ShowMessage(AboutText());
}

void TForm1::EnableVerify(bool enabled) {
    VerifyGameFiles1->setEnabled(enabled);
}

void TForm1::VerifyGameFiles1Click() {
    if (Logic) {
        Logic->VerifyGameFiles();
    }
}

} // namespace vrx
