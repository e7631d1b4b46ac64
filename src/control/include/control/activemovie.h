#pragma once

#include <QString>
#include <QVariant>
#include <QWidget>

#include "control/rate_store.h"
#include "control/frame_pictures.h"
#include "control/transport.h"
#include "media/clip_info.h"
#include "media/picture.h"

#include <QImage>

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>

namespace velmora::media { class Player; struct PlayerSnapshot; }
namespace velmora::view { class PictureView; }
namespace velmora::drawings { class DrawingSet; class DrawingStore; class DrawingTools; struct TimeLine; }

class QMenu;
class QTimer;
class TControlBar;

// The media control: the picture and, below it, the control's own panel (display, tracker,
// buttons), over the engine's Player. It keeps the properties, methods and event of the
// ActiveMovie-style interface: same dispatch ids, types, values and effects.
//
// Threads: user-interface thread only. Every call returns at once (decoding runs on the engine's
// threads). OnStateChange is emitted queued, from the event loop, never from inside a property
// call. Failures throw velmora::media::MediaError with the control's own plain description; what
// the control's own buttons and menu raise goes to its error handler, never through Qt.
class TActiveMovie : public QWidget {
    Q_OBJECT

public:
    // Told of an error that one of the control's own buttons or menu entries raised (the command
    // stopped at the step that failed). Without one, the error is written to standard error.
    using ErrorHandler = std::function<void(const std::exception&)>;

    // Dispatch ids of the interface; DispGet / DispPut go through the same members as the typed
    // accessors (what a scripting or remote interface would call).
    enum DispId : int {
        DISPID_ImageSourceWidth = 4,
        DISPID_ImageSourceHeight = 5,
        DISPID_FileName = 11,
        DISPID_Duration = 12,
        DISPID_CurrentPosition = 13,
        DISPID_PlayCount = 14,
        DISPID_CurrentState = 17,
        DISPID_Rate = 18,
        DISPID_ShowDisplay = 22,
        DISPID_ShowControls = 23,
        DISPID_ShowPositionControls = 24,
        DISPID_ShowSelectionControls = 25,
        DISPID_ShowTracker = 26,
        DISPID_DisplayMode = 32,
        DISPID_MovieWindowSize = 38,
        DISPID_AutoStart = 40,
    };

    explicit TActiveMovie(QWidget* parent = nullptr, ErrorHandler onError = {});
    ~TActiveMovie() override;

    QVariant DispGet(int dispId);
    void DispPut(int dispId, const QVariant& value);

    int ImageSourceWidth();
    int ImageSourceHeight();
    QString FileName() const;
    void setFileName(const QString& path);
    double Duration();
    double CurrentPosition();
    void setCurrentPosition(double position);
    int PlayCount() const;
    void setPlayCount(int count);
    // While the clip named last could not be opened, every read raises why (the same occurrence
    // each time, so that it is reported once); a fault that halted playback is raised once.
    int CurrentState();
    double Rate() const;
    void setRate(double rate);
    bool ShowDisplay() const;
    void setShowDisplay(bool on);
    bool ShowControls() const;
    void setShowControls(bool on);
    bool ShowPositionControls() const;
    void setShowPositionControls(bool on);
    bool ShowSelectionControls() const;
    void setShowSelectionControls(bool on);
    bool ShowTracker() const;
    void setShowTracker(bool on);
    int DisplayMode() const;
    void setDisplayMode(int mode);
    int MovieWindowSize() const;
    void setMovieWindowSize(int size);
    bool AutoStart() const;
    void setAutoStart(bool on);

    void Run();
    void Pause();
    void Stop();

    // Beyond the interface: playing backwards, ping-pong loops and playing only a marked range.
    // Backwards the state reads Running (2) too; the rate is the same factor either way.
    void PlayBackward();
    // Plays forwards; running backwards it turns round (Run keeps whichever way it runs).
    void PlayForward();
    bool PingPong() const;
    void setPingPong(bool on);
    // The selection the panel's marks hold, in frames; -1 when not marked. Run keeps to it.
    int64_t SelectionStart() const;
    int64_t SelectionEnd() const;
    void setSelection(int64_t first, int64_t last);

    // The engine underneath, for tests and benchmarks: the control's own clip's.
    velmora::media::Player& player();
    // What the position, the tracker, the display and the transport act on: the control's own
    // clip, or the pair compared.
    velmora::control::Transport& transport();
    const velmora::control::Transport& transport() const;
    // Two clips compared in place of the control's own (src/compare): their pictures, transport
    // and display, until set back to nullptr. The owner ends the comparison before the control
    // is given another file, and outlives neither.
    void setComparison(velmora::control::Comparison* comparison);
    velmora::control::Comparison* comparison() const { return comparison_; }
    // The picture, as the control shows it above its panel.
    velmora::view::PictureView& view() { return *view_; }
    // Number of the frame whose picture is on screen now; -1 when the picture is black.
    int64_t shownFrame() const;

    QSize sizeHint() const override;
    // The narrowest width at which the control's own panel can be used (TControlBar::neededWidth).
    int panelNeededWidth() const;
    // On: the picture keeps the MovieWindowSize scale (1 or 2 screen pixels per picture pixel),
    // centred on black, in an area larger than it. Switching it off shows the whole picture
    // fitted to the area again; while off (the default) the view is left as the user made it.
    // The video window holds a picture narrower than the panel so, in a window as wide as the
    // panel needs.
    void setPictureAtWindowSize(bool on);

    // --- Frame study (activemovie_frames.cpp). Each is a no-op with nothing loaded.

    // Whether the picture on screen is the frame the position names, so that the next step can be
    // shown at once. Always true while running or with nothing loaded.
    bool stillSettled() const;
    // Pauses and shows frame n (clamped to the clip).
    void goToFrame(int64_t n);
    // Pauses and moves `frames` frames on (back where negative), clamped to the clip: one command,
    // in whole frames, whatever the display mode.
    void stepFrames(int frames);
    // The clip's whole frames per second (frames ÷ seconds, rounded; at least 1).
    int wholeFrameRate();
    // Marks the selection's start or end at the current frame, as the panel's buttons do.
    void markSelectionStart();
    void markSelectionEnd();
    // As the panel's to-start and to-end buttons: the selection's ends, else the clip's.
    void goToSelectionStart();
    void goToSelectionEnd();

    // The decoded frame on screen at the clip's display size (pixel aspect and rotation applied),
    // with its number. While paused it is the frame the counter names: a still still being
    // decoded is waited for, events going on meanwhile. Null image with nothing loaded.
    using FrameGrab = velmora::control::FrameGrab;
    FrameGrab grabFrame();
    // The picture's right-click menu and keys: save, copy, export and go to. Dialogs open over
    // `dialogParent`, by default the control's window.
    void saveFrameAs(QWidget* dialogParent = nullptr);
    void copyFrame();
    void exportSelection(QWidget* dialogParent = nullptr);
    void goToFrameDialog(QWidget* dialogParent = nullptr);
    // Where saved and exported pictures go: the members given replace Qt's dialogs (tests).
    void setChoosers(velmora::frames::Choosers choosers);
    // The picture's right-click menu; others may add their entries.
    QMenu* pictureMenu() const { return pictureMenu_; }

    // Whether interlaced clips are shown deinterlaced (the picture's menu): Off until the user
    // asks, then as chosen for every clip until the program ends. Frame numbers and counts
    // never change.
    velmora::media::Deinterlace deinterlacing() const;
    void setDeinterlacing(velmora::media::Deinterlace mode);

    // --- Slow motion in real time (activemovie_capture.cpp).

    // The rate the clip was filmed at, in frames per second: the one the user set for this file,
    // else the file's own tag where it differs from the rate the clip plays at; 0 when neither
    // says (the panel then shows the clip's time only).
    double CaptureRate() const;
    // What the file's tag says (0: nothing), whether it counts or not.
    double TaggedCaptureRate();
    // The user's rate for this file, remembered by its identity; 0 forgets it. Throws MediaError
    // where it cannot be kept.
    void setCaptureRate(double framesPerSecond);
    // Asks the user for the capture rate ("Capture rate…" in the picture's menu).
    void captureRateDialog(QWidget* dialogParent = nullptr);

    // A numbered series of pictures: the frames a second it plays at (25 unless the user chose
    // another for it); 0 for a clip that is no series.
    double SeriesRate();
    // Keeps `framesPerSecond` (1 … 100,000; 0 forgets it) for the series loaded, then asks for it
    // to be loaded again (seriesRateChanged), since the clip's time line changes with its rate.
    void setSeriesRate(double framesPerSecond);
    void seriesRateDialog(QWidget* dialogParent = nullptr);

    // --- Seeing the motion (activemovie_motion.cpp): ghosts of the neighbouring frames on the
    // picture, and single pictures of the selection (or of the whole clip).

    // Ghosts on or off ("Ghosts" in the picture's menu, the G key); the view holds them.
    void setGhostsOn(bool on);
    bool ghostsOn() const;
    // Asks the user for the ghosts' settings ("Ghost settings…"), and switches them on.
    void ghostSettingsDialog(QWidget* dialogParent = nullptr);
    // One picture of the selection (the whole clip when nothing is marked): its options, then the
    // file are asked, and the picture is made with progress that can cancel it. The stroboscopic
    // composite lays every k-th frame over a still background; the sequence sheet is a grid of
    // frames, each labelled, cropped to the part in view where the picture is magnified.
    void exportMotionPicture(QWidget* dialogParent = nullptr);
    void exportSequenceSheet(QWidget* dialogParent = nullptr);

    // --- Drawing on the frame and measuring it (activemovie_drawings.cpp). The clip's drawings
    // are loaded with it (from the file beside it, or the data folder) and kept there as soon as
    // they change; the tools act on the picture (the "Drawings" entries of the picture's menu,
    // the study keys, the tool window).
    velmora::drawings::DrawingSet& drawings() { return *drawings_; }
    velmora::drawings::DrawingTools& drawingTools() { return *drawingTools_; }
    // The file the clip's drawings are kept in; empty with nothing loaded.
    QString drawingsFile() const;
    // The clip's time line for measures: exact frame starts, real time where the capture rate
    // is known.
    velmora::drawings::TimeLine timeLine();
    // Whether saved, copied and exported pictures carry the drawings (off at first).
    bool includeDrawings() const { return includeDrawings_; }
    void setIncludeDrawings(bool on);
    // Tracking looks at every k-th frame (1 at first).
    int trackEvery() const { return trackEvery_; }
    void setTrackEvery(int frames);
    // Tracks the selected point from the frame on screen to the end of the selection (else of
    // the clip), with progress; where it is lost, says where.
    void trackSelectedPoint(QWidget* dialogParent = nullptr);
    // Writes every measurement as CSV to a file the user chooses.
    void exportMeasurements(QWidget* dialogParent = nullptr);
    // Asks the known length of the line from a to b (picture pixels) and calibrates with it.
    void calibrate(QPointF a, QPointF b, QWidget* dialogParent = nullptr);

signals:
    // States as CurrentState reports them: −1 not ready, 0 stopped, 1 paused, 2 running.
    void OnStateChange(int oldState, int newState);
    // Ping-pong was switched, from any of its places (panel button, key, menu).
    void PingPongChanged(bool on);
    // The user chose another rate for the series loaded: it plays at that rate once loaded again.
    void seriesRateChanged();
    // Saved pictures' drawings were switched on or off (menu, tool window).
    void includeDrawingsChanged(bool on);
    // A new picture is on screen (queued like the state events; not part of the dispatch interface).
    void pictureShown(qint64 frame);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // Empty picture before any clip: with the panel below it, the video window's designed client
    // area of 353 × 226.
    static constexpr int kEmptyWidth = 353;
    static constexpr int kEmptyHeight = 143;

    // On the user-interface thread, once the view has taken the engine's newest picture:
    // refreshes the panel, then emits the state changes the engine recorded, oldest first.
    void syncWithEngine(const velmora::media::PlayerSnapshot& snap);
    // The picture and, once the handler is done, the panel after a command that may have shown a
    // cached frame at once.
    void refreshAfterCommand();
    void schedulePanelRefresh();
    // Brings the panel up to date now where a refresh is still to come (before the panel's own
    // idea of the current frame is used).
    void applyPanelRefresh();
    void refreshPanel(const velmora::media::PlayerSnapshot& snap);
    void relayout();
    void updatePanelParts();
    QRect pictureArea() const;
    bool ready(const velmora::media::PlayerSnapshot& snap) const;
    void seekFromPanel(int64_t frame);
    void selectionFromPanel();
    void buildPictureMenu();
    // The picture menu's switch for the ghosts, kept in step with the view (activemovie_motion.cpp).
    void addGhostsEntry();
    // The marked frames first … last (the whole clip where nothing is marked), as the view shows them.
    velmora::frames::MotionRange selectedRange(const velmora::media::PlayerSnapshot& snap);
    // Where a picture of the clip is offered to go: the folder saved to last, else the clip's.
    QString pictureFolder() const;
    // The options the exports were given last, offered again; at first about eight copies of the
    // subject, and a sheet of 3 × 4 frames.
    velmora::frames::StroboscopeOptions lastMotionOptions_;
    bool motionOptionsChosen_ = false;
    velmora::frames::SheetOptions lastSheetOptions_{3, 4, 1, {}};
    // A new clip is ready: what is remembered of it.
    void clipArrived(const velmora::media::PlayerSnapshot& snap);
    // The clip's drawings, from their file (activemovie_drawings.cpp).
    void loadDrawings(bool loaded, int64_t frameCount);
    void buildDrawingsMenu();
    // The picture as saved: with the drawings where the user asks for them.
    void drawOnSaved(QImage& picture, int64_t frame);
    void updatePanelCaptureRate();
    // Runs a command of the control's own buttons or menu; what it raises goes to onError_.
    void guarded(const std::function<void()>& command);

    velmora::view::PictureView* view_ = nullptr; // owns the player
    std::unique_ptr<velmora::control::Transport> ownTransport_; // over view_'s player
    velmora::control::Comparison* comparison_ = nullptr;
    TControlBar* panel_ = nullptr;
    // Wakes the load's wait while an open is under way, in case the engine has nothing to say.
    QTimer* openWatch_ = nullptr;

    QString fileName_;
    double rate_ = 1.0;
    int playCount_ = 1;
    int displayMode_ = 0;
    int movieWindowSize_ = 0;
    bool pictureAtWindowSize_ = false;
    // The view shows the picture fitted, or at the MovieWindowSize scale while pictureAtWindowSize_.
    void applyPictureScale();
    bool autoStart_ = false;
    bool pingPong_ = false;
    bool showDisplay_ = true;
    bool showControls_ = true;
    bool showPositionControls_ = false;
    bool showSelectionControls_ = false;
    bool showTracker_ = true;
    // Counts the files set: the occurrence of an open failure is the open's number.
    uint64_t openNumber_ = 0;
    // A fault that halted playback is raised by one CurrentState read only.
    bool haltReported_ = false;
    bool panelRefreshPending_ = false;
    ErrorHandler onError_;
    // Playing state before the tracker was grabbed: dragging pauses, letting go resumes.
    bool resumeAfterDrag_ = false;
    int64_t panelFrameCount_ = -1;

    QMenu* pictureMenu_ = nullptr;
    // Folder of the picture saved last; the clip's folder until then.
    QString pictureFolder_;
    velmora::frames::Choosers choosers_ = velmora::frames::withDialogs({});

    velmora::frames::RateStore captureRates_;
    velmora::frames::RateStore seriesRates_;
    // Of the clip ready now: its identity, its own frames per second, the tag and the user's rate.
    std::string clipKey_;
    double clipFrameRate_ = 0.0;
    double taggedCaptureRate_ = 0.0;
    double chosenCaptureRate_ = 0.0;

    // The clip's drawings (a child), the tools on the view (gone before the view), their file.
    velmora::drawings::DrawingSet* drawings_ = nullptr;
    std::unique_ptr<velmora::drawings::DrawingTools> drawingTools_;
    std::unique_ptr<velmora::drawings::DrawingStore> drawingStore_;
    bool includeDrawings_ = false;
    int trackEvery_ = 1;
};
