#pragma once

#include "ui_main.h" // generated from resources/main.ui: the 38 widgets of the control panel

#include "common/errorreport.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QDropEvent;
class QDragEnterEvent;
class QFileDialog;
class QMenu;
class QAction;
class QKeyEvent;
class QUrl;
class TFormStorage;
class TVexoFormCaption;
class TfHelp;
class TfVideo;

namespace velmora::compare { class Setups; }

namespace velmora {
class ErrorReport;
class HelpDesk;
class PlayList;
class PlayToggle;

// What tests put in the place of the world outside the main window; left empty, the program's
// own: LoadClip, the desktop's browser, the folders of the program.
struct MainWindowSeams {
    std::function<void(const QString& path)> loadClip;
    std::function<void(const QUrl& address)> openWeb;
    QStringList helpFolders;
};
} // namespace velmora

// The control panel: the program's main window. Declared once here; its handlers are defined in
// the folder of the subsystem they belong to:
//   app/       the program body, the window itself, the caption bar, the placement store
//   playlist/  the play list and file intake       (velmora::PlayList does the work)
//   playback/  loading, transport, stepping, speed (velmora::PlayToggle, velmora::stepping,
//              the study keys, the video window)
//   help/      the help window and the web links   (velmora::HelpDesk)
// Every component keeps its name as its objectName and as its member name (the widgets come from
// Ui::TfMain, inherited privately: only the window's own code reaches them). A handler reads its
// widgets and hands them to its subsystem. Handlers run on the user-interface thread inside the
// guard of their connection (common/errorreport.h): what they raise ends the handler and is shown
// in the error box, never thrown into Qt.
class TfMain : public QWidget, private Ui::TfMain {
    Q_OBJECT
    // The window tests' one way to the widgets (tests/support/main_form.h).
    friend struct TfMainForm;

public:
    // `errors` reports what the handlers raise, and must outlive the window.
    explicit TfMain(velmora::ErrorReport& errors, velmora::MainWindowSeams seams = {}, QWidget* parent = nullptr);
    ~TfMain() override;

    // Non-visual components.
    QFileDialog* OpenDialog1 = nullptr;
    TFormStorage* FormStorage1 = nullptr;
    QMenu* PopupMenu1 = nullptr;
    QAction* Delete1 = nullptr;
    TVexoFormCaption* VexoFormCaption1 = nullptr;

    // Handlers (each takes its sender, as the form binds them).
    void sbCloseClick(QObject* Sender);
    void sbMinimizeClick(QObject* Sender);
    void Image2Click(QObject* Sender);
    void sbHelpClick(QObject* Sender);
    void Label3Click(QObject* Sender);
    void Label4Click(QObject* Sender);
    void Label5Click(QObject* Sender);
    void Label8Click(QObject* Sender);
    void Label9Click(QObject* Sender);
    void btnOpenClick(QObject* Sender);
    void lbPlayListDblClick(QObject* Sender);
    void lbPlayListKeyUp(QObject* Sender, int Key, Qt::KeyboardModifiers Shift);
    void Delete1Click(QObject* Sender);
    void sbNextVideoClick(QObject* Sender);
    void sbPrevVideoClick(QObject* Sender);
    void sbPlayClick(QObject* Sender);
    void sbStopClick(QObject* Sender);
    void cbLoopClick(QObject* Sender);
    void sbNextFrameClick(QObject* Sender);
    void sbPrevFrameClick(QObject* Sender);
    void tbFrameRateChange(QObject* Sender);
    void cbFramesChange(QObject* Sender);
    void sbFrameAddClick(QObject* Sender);
    void sbFrameDecClick(QObject* Sender);
    void cbClickClick(QObject* Sender);
    void FormCreate(QObject* Sender);
    void FormShow(QObject* Sender);
    // Files dropped on the window, in the order of the drop.
    void WMDropFiles(const QStringList& paths);

    // The play/pause toggle's only writer: Pause shows while the clip runs, Play otherwise. The
    // state flows one way, from the control to the toggle: the video window's state handler
    // passes on each change the control reports, and the play handler passes on the state it has
    // just asked the control for, so that the toggle answers the click before the event arrives.
    void showRunning(bool running);

    // The clip's whole frames per second (of the faster of two clips compared); 0 until the first
    // load. Written only by the loads: LoadClip, CompareWith and StopComparing.
    int FClipFrameRate = 0;

    // Private in spirit: called by the play list, file intake and help handlers only. Public so
    // that the window tests can drive them directly. What they raise goes to their caller.
    void LoadClip(const QString& path);
    // Compares the clip loaded with the one at `path` in the video window, both paused on their
    // sync frames (playback/loadclip.cpp); another clip to compare with replaces the one compared.
    // An open failure names the file and leaves the loaded clip as it was.
    void CompareWith(const QString& path);
    // The loaded clip alone again, where it stands; what the comparison was is kept for the next.
    void StopComparing();
    void AddToPlayList(const QString& path);
    void UpdateVideoButtons();
    void ShowHelp();

    // Command-line paths for FormShow, set by the program body before the first show; with two
    // paths to compare (--compare), these come first in commandLineFiles and are compared.
    QStringList commandLineFiles;
    QStringList commandLineCompare;

    // Ties this window to `video` once both exist (playback/): the study keys in either window, and
    // a load again where the video window's control asks for one (another rate for a series).
    void attachVideoWindow(TfVideo& video);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void connectHandlers();
    void connectPlaylistHandlers();  // playlist/
    void connectPlaybackHandlers();  // playback/
    void connectHelpHandlers();      // help/
    // `handler` as a slot run inside the guard that reports what it raises.
    template <class Handler> auto guard(Handler handler);
    // Runs an event's work inside that guard (for the window's own event handlers).
    void guarded(const std::function<void()>& work);

    velmora::ErrorReport& errors_;
    const velmora::MainWindowSeams seams_;
    std::unique_ptr<velmora::PlayList> playList_;
    std::unique_ptr<velmora::PlayToggle> playToggle_;
    std::unique_ptr<velmora::HelpDesk> helpDesk_;
    // What each pair compared was left at, for as long as the program runs.
    std::unique_ptr<velmora::compare::Setups> compareSetups_;
    // "Compare with…" and "Stop comparing" in the picture's menu (playback/).
    void connectCompareHandlers(TfVideo& video);
    // FClipFrameRate in the hidden frame-rate box, its label and the rate bar, as a load ends.
    void showClipFrameRate();

    // --- Window-level bookkeeping of the program body (app/main_window.cpp).
protected:
    void changeEvent(QEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    // The show event's work (placement restore, command-line files) waits while the window starts
    // minimized and runs when the user first restores it.
    void runPendingShow();
    void layoutAnchoredControls();
    // Minimum client size such that the outer size, frame included, stays at least 460 × 180.
    void updateSizeLimits();
    // The frame around the client area: none while frameless, else the one the window manager
    // last drew, or the designed one until it has drawn any.
    QSize expectedFrame() const;
    void learnFrame();
    void hideOtherWindows();
    void showOtherWindowsAgain();
    bool FShowPending = false;
    std::optional<QSize> FKnownFrame;
    // The program's other windows that minimizing took away with the main window.
    QList<QPointer<QWidget>> FHiddenWithMain;
};

template <class Handler>
auto TfMain::guard(Handler handler)
{
    return velmora::guard(errors_, std::move(handler));
}

// The program's windows, as the handlers reach them.
extern TfMain* fMain;
class TfVideo;
extern TfVideo* fVideo;
extern TfHelp* fHelp;

// Frame count as hh:mm:ss:ff at 25 frames per second (hours take a third digit from 100 on).
QString FramesToTimeCode(int32_t frames);
