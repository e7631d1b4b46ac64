#include "app/main.h"
#include "common/errorreport.h"
#include "compare/session.h"
#include "help/helpdesk.h"
#include "playback/transport.h"
#include "playlist/playlist.h"
#include "app/formstorage.h"
#include "common/placement.h"
#include "app/looks.h"
#include "app/vexoformcaption.h"

#include <QApplication>
#include <QCloseEvent>
#include <QMoveEvent>
#include <QResizeEvent>
#include <QShowEvent>
#include <QWindow>

#include <algorithm>

TfMain* fMain = nullptr;
TfVideo* fVideo = nullptr;
TfHelp* fHelp = nullptr;

namespace {

// The layout is drawn for a client area of 452 × 180 inside an outer size of 460 × 218; that
// frame stands in for the window manager's until the real one is known.
constexpr QSize kDesignClient(452, 180);
constexpr QSize kDesignOuter(460, 218);
constexpr QSize kDesignFrame = kDesignOuter - kDesignClient;
constexpr QSize kMinimumOuter(460, 180);
constexpr QPoint kDesignPlace(775, 232);

// Controls that follow the window's edges keep their designed distances to them.
constexpr QRect kPlayList(344, 24, 108, 156);
constexpr int kCaptionHeight = 22;
constexpr int kCaptionButtonTop = 2;
constexpr int kCloseFromRight = 452 - 433;
constexpr int kHelpFromRight = 452 - 416;
constexpr int kMinimizeFromRight = 452 - 399;
constexpr int kDragAreaFreeRight = 452 - 398;

// Windows that minimizing the program takes away; pop-ups and tool tips close by themselves.
bool isProgramWindow(const QWidget* widget)
{
    const Qt::WindowType type = widget->windowType();
    return type == Qt::Window || type == Qt::Dialog || type == Qt::Tool;
}

} // namespace

TfMain::TfMain(velmora::ErrorReport& errors, velmora::MainWindowSeams seams, QWidget* parent)
    : QWidget(parent), errors_(errors), seams_(std::move(seams))
{
    fMain = this;
    setupUi(this);
    applyMainWindowLooks(*this, *this);
    // Sizeable frame with a system menu; no minimize or maximize box. The program's own caption
    // buttons minimize and close it.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                   Qt::WindowContextHelpButtonHint);
    setWindowTitle(QStringLiteral("Velmora"));
    move(kDesignPlace);
    // The first control in tab order takes the focus when the window is first activated.
    btnOpen->setFocus(Qt::OtherFocusReason);

    OpenDialog1 = nullptr; // made by the file intake on first use
    FormStorage1 = new TFormStorage(this, errors_);
    VexoFormCaption1 = new TVexoFormCaption(this);
    VexoFormCaption1->BeginLoading();
    VexoFormCaption1->setActive(true);
    VexoFormCaption1->setHideWindowCaption(true);
    VexoFormCaption1->setWinControl(Panel1);
    // Loading is complete: the components take over in the order they were created.
    FormStorage1->Loaded();
    VexoFormCaption1->Loaded();
    // Sized once the caption bar has decided on the frame, before the window is first mapped: the
    // designed outer size, of which a frameless window's client area takes all (the play list,
    // anchored to the bottom, grows by the caption's height), a framed one what the frame leaves.
    updateSizeLimits();
    resize(kDesignOuter - expectedFrame());
    connectHandlers();
    // Error boxes wait until this window is on the screen and sit over it.
    errors_.setOwner(this);
    connect(sbClose, &QToolButton::clicked, this, guard([this] { sbCloseClick(sbClose); }));
    connect(sbMinimize, &QToolButton::clicked, this, guard([this] { sbMinimizeClick(sbMinimize); }));
    FormCreate(this);
}

TfMain::~TfMain()
{
    FormStorage1->FormDestroy();
    errors_.setOwner(nullptr);
    if (fMain == this) fMain = nullptr;
}

void TfMain::guarded(const std::function<void()>& work) { velmora::guarded(errors_, work); }

void TfMain::connectHandlers()
{
    connectPlaylistHandlers();
    connectPlaybackHandlers();
    connectHelpHandlers();
}

void TfMain::sbCloseClick(QObject*) { close(); }

void TfMain::sbMinimizeClick(QObject*)
{
    if (isMinimized()) return;
    showMinimized(); // the state change takes the other windows along
}

void TfMain::Image2Click(QObject* Sender) { sbMinimizeClick(Sender); }

void TfMain::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutAnchoredControls();
    updateSizeLimits();
}

void TfMain::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    // A window manager that frames the window moves the client: the frame is known from now on.
    updateSizeLimits();
}

void TfMain::layoutAnchoredControls()
{
    const int w = width();
    const int h = height();
    lbPlayList->setGeometry(kPlayList.left(), kPlayList.top(),
                            std::max(0, w - kPlayList.left() - (kDesignClient.width() - kPlayList.right() - 1)),
                            std::max(0, h - kPlayList.top() - (kDesignClient.height() - kPlayList.bottom() - 1)));
    PanelCaption->setGeometry(0, 0, w, kCaptionHeight);
    sbClose->move(w - kCloseFromRight, kCaptionButtonTop);
    sbHelp->move(w - kHelpFromRight, kCaptionButtonTop);
    sbMinimize->move(w - kMinimizeFromRight, kCaptionButtonTop);
    Panel1->resize(std::max(0, w - kDragAreaFreeRight), kCaptionHeight);
}

QSize TfMain::expectedFrame() const
{
    if (windowFlags().testFlag(Qt::FramelessWindowHint)) return {0, 0};
    return FKnownFrame.value_or(kDesignFrame);
}

void TfMain::learnFrame()
{
    // Qt keeps the frame a window once had across a change of its flags; the native window's own
    // figures are the window manager's for the frame drawn now.
    const QMargins frame = placement::frameMargins(this);
    if (!frame.isNull()) FKnownFrame = QSize(frame.left() + frame.right(), frame.top() + frame.bottom());
}

void TfMain::updateSizeLimits()
{
    learnFrame();
    const QSize frame = expectedFrame();
    setMinimumSize(std::max(0, kMinimumOuter.width() - frame.width()),
                   std::max(0, kMinimumOuter.height() - frame.height()));
}

void TfMain::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A show that the system makes (restored from the task bar) is no new show of the window.
    if (!event->spontaneous()) FShowPending = true;
    // The window's first exposure tells whether a window manager framed it at all.
    if (QWindow* handle = windowHandle()) {
        handle->removeEventFilter(this);
        handle->installEventFilter(this);
    }
    updateSizeLimits();
    guarded([this] { runPendingShow(); });
}

void TfMain::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // Changing the window's flags (the caption bar adding or removing the frame) sends this: the
    // limits follow the new frame before anything resizes the window for it.
    if (event->type() == QEvent::ParentChange) updateSizeLimits();
    if (event->type() != QEvent::WindowStateChange) return;
    if (isMinimized()) {
        hideOtherWindows();
    } else {
        showOtherWindowsAgain();
        guarded([this] { runPendingShow(); });
    }
}

void TfMain::runPendingShow()
{
    if (!FShowPending || isMinimized() || !isVisible()) return;
    FShowPending = false;
    // Started minimized without activation: from the first restore on, the window behaves as usual.
    setAttribute(Qt::WA_ShowWithoutActivating, false);
    FormStorage1->FormShow();
    FormShow(this);
}

void TfMain::hideOtherWindows()
{
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window == this || !window->isVisible() || !isProgramWindow(window)) continue;
        FHiddenWithMain.append(window);
        window->hide();
    }
}

void TfMain::showOtherWindowsAgain()
{
    const QList<QPointer<QWidget>> windows = std::exchange(FHiddenWithMain, {});
    for (const QPointer<QWidget>& window : windows)
        if (window) window->show();
    if (!windows.isEmpty()) activateWindow();
}

void TfMain::closeEvent(QCloseEvent* event)
{
    QWidget::closeEvent(event);
    // Closing the main window ends the program even while the video or help window is open.
    // The loop ends once this event is done, also when saving the placement fails: the error box
    // reports that, and the user is not kept in a program that refuses to close.
    struct QuitAfterClose {
        const QCloseEvent* event;
        ~QuitAfterClose()
        {
            if (event->isAccepted()) QCoreApplication::quit();
        }
    } quitAfterClose{event};
    guarded([&] { FormStorage1->FormCloseQuery(event->isAccepted()); });
}

bool TfMain::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == windowHandle() && event->type() == QEvent::Expose && windowHandle()->isExposed()) {
        // Shown on screen: a window manager has framed the window by now, or there is none (and
        // then the frame is none).
        if (!windowFlags().testFlag(Qt::FramelessWindowHint)) {
            const QMargins frame = placement::frameMargins(this);
            FKnownFrame = QSize(frame.left() + frame.right(), frame.top() + frame.bottom());
        }
        updateSizeLimits();
        // On screen means restored. Qt misses some restores when the window manager changes the
        // window's two state properties in the other order; the state follows the screen here.
        if (isMinimized()) setWindowState(windowState() & ~Qt::WindowMinimized);
    }
    return QWidget::eventFilter(watched, event);
}

QString FramesToTimeCode(int32_t frames)
{
    // C++ division truncates toward zero, so a negative count gives negative fields ("-01").
    const int32_t ff = frames % 25;
    const int32_t s = frames / 25;
    return QString::asprintf("%2.2d:%2.2d:%2.2d:%2.2d", s / 3600, (s % 3600) / 60, s % 60, ff);
}
