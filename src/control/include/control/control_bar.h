#pragma once

#include <QWidget>

#include <cstdint>

class QLabel;
class QSlider;
class QToolButton;

// The media control's own panel below the picture (a bar of the control, not the program's control
// panel, which is the main window): a tracker (seek bar), the transport buttons, the optional
// position and selection buttons, and a display of position and length.
//
// Rows from top to bottom, each present only when its part is shown:
//   tracker  (ShowControls and ShowTracker)                       kTrackerRow pixels
//   buttons  (ShowControls: play, pause, stop, play backwards,    kButtonRow pixels
//            ping-pong; position/selection buttons follow)
//   display  (ShowDisplay)                                        kDisplayRow pixels
// plus kPadding once when any row is shown. The sum with the three usual rows is 83 pixels, which
// the video window's zoom arithmetic relies on.
//
// The panel only shows and asks: it never talks to the engine. The media control feeds it with
// setClip()/setPosition() and acts on its signals. User-interface thread only.
class TControlBar : public QWidget {
    Q_OBJECT

public:
    static constexpr int kTrackerRow = 26;
    static constexpr int kButtonRow = 30;
    static constexpr int kDisplayRow = 23;
    static constexpr int kPadding = 4;

    explicit TControlBar(QWidget* parent = nullptr);

    // Parts as the media control's Show* properties set them.
    void setParts(bool display, bool controls, bool positionControls, bool selectionControls,
                  bool tracker);
    // The height the shown parts take; 0 when nothing is shown.
    int panelHeight() const;
    // The narrowest width at which every shown part can be used: all its buttons whole, and the
    // longest text the display shows for this clip (the counter at its last frame, the length, a
    // mark range) whole.
    int neededWidth() const;

    // A clip of `frameCount` frames lasting `lengthSeconds`; 0 frames means nothing is loaded.
    void setClip(int64_t frameCount, double lengthSeconds);
    // Current frame, its time, the display mode (0 seconds, 1 frames) and the state (-1 … 2).
    // The tracker follows `frame`; the display names `shownFrame` (at `shownSeconds`), the frame
    // whose picture is on screen, so that the counter never runs ahead of the picture.
    void setPosition(int64_t frame, double seconds, int displayMode, int state, int64_t shownFrame,
                     double shownSeconds);
    // While a clip opens, the share of it read (0 … 1), shown in the display: reading a long
    // clip's every packet takes seconds. Below 0: not opening.
    void setOpening(double fraction);
    // What the clip's reader had to tell (pictures missing from a series), shown after the
    // position while the clip is loaded; empty for nothing.
    void setNotice(const QString& notice);
    // Shown in place of the position and length (two clips compared: both frame numbers and the
    // offset); empty: the position as usual.
    void setDisplayText(const QString& text);
    // Real time beside the position, where the clip was filmed at `captureRate` frames a second
    // and plays `clipFrameRate` of them a second at 1x (a phone's slow motion); 0 shows the
    // clip's own time only.
    void setCaptureRate(double captureRate, double clipFrameRate);
    // The playing speed, a factor of the clip's own rate: with a capture rate, the display shows
    // it as a share of real time.
    void setRate(double rate);

    // The selection marked with the selection buttons, in frames; -1 when not marked.
    int64_t selectionStart() const { return selStart_; }
    int64_t selectionEnd() const { return selEnd_; }
    // Marks frames first … last (either may be -1: not marked) as the selection buttons would.
    void setSelection(int64_t first, int64_t last);
    // The ping-pong button's state, set without emitting pingPongToggled.
    void setPingPong(bool on);
    // Marks as the selection buttons do: at the current frame, the other end following so that
    // start ≤ end.
    void markSelectionStart();
    void markSelectionEnd();

signals:
    void playClicked();
    void pauseClicked();
    void stopClicked();
    void backwardClicked();
    void pingPongToggled(bool on);
    // The marks changed (by the buttons or setSelection, not by a new clip).
    void selectionChanged();
    void toStartClicked();
    void toEndClicked();
    void markInClicked();
    void markOutClicked();
    // The user picked frame `frame` on the tracker (dragging or clicking its groove).
    void seekRequested(qint64 frame);
    void dragStarted();
    void dragFinished();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void relayout();
    void updateDisplay();
    void updateSelectionMarks();
    // The texts the display may show for the clip as it stands.
    QString widestDisplayText() const;
    // "   real time …, playing at … %" for the clip time `clipSeconds`; empty without a capture rate.
    QString realTimeText(double clipSeconds) const;
    QToolButton* makeButton(const QString& objectName, const QString& toolTip, int icon);

    QSlider* tracker_ = nullptr;
    QToolButton* play_ = nullptr;
    QToolButton* pause_ = nullptr;
    QToolButton* stop_ = nullptr;
    QToolButton* backward_ = nullptr;
    QToolButton* pingPong_ = nullptr;
    QToolButton* toStart_ = nullptr;
    QToolButton* toEnd_ = nullptr;
    QToolButton* markIn_ = nullptr;
    QToolButton* markOut_ = nullptr;
    QToolButton* clearSelection_ = nullptr;
    QLabel* display_ = nullptr;
    QLabel* selectionLabel_ = nullptr;

    bool showDisplay_ = true;
    bool showControls_ = true;
    bool showPosition_ = false;
    bool showSelection_ = false;
    bool showTracker_ = true;

    int64_t frameCount_ = 0;
    double lengthSeconds_ = 0.0;
    int openingPercent_ = -1;
    QString notice_;
    QString displayText_;
    double captureRate_ = 0.0;
    double clipFrameRate_ = 0.0;
    double rate_ = 1.0;
    int64_t frame_ = 0;
    double seconds_ = 0.0;
    int64_t shownFrame_ = 0;
    double shownSeconds_ = 0.0;
    int displayMode_ = 0;
    int state_ = -1;
    bool dragging_ = false;
    int64_t selStart_ = -1;
    int64_t selEnd_ = -1;
};
