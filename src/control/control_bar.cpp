/*
 * Lays out and runs a panel for moving through a clip: a slider, a row of buttons, a text for the
 * marked selection and a status display. What the user does leaves as signals, and the resulting
 * position comes back through setPosition(), into fields from which updateDisplay() builds the
 * whole text anew. The selection marks are kept here, with -1 for an end that is not set. The
 * buttons work only once setClip() has given a frame count above zero. relayout() places the rows
 * that panelHeight() and neededWidth() measure, so the three have to change together.
 */
#include "control/control_bar.h"

#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QSignalBlocker>
#include <QSlider>
#include <QStyle>
#include <QToolButton>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kButtonSize = 26;
constexpr int kGap = 2;

// m:ss.cc, or h:mm:ss.cc from an hour on: hundredths are enough to tell frames apart by eye.
QString formatTime(double seconds)
{
    // Written as a negated test so that NaN becomes zero too; it would slip past a seconds <= 0
    // test and reach the integer cast, which is undefined for it.
    if (!(seconds > 0.0)) seconds = 0.0;
    // The small addition makes up for binary rounding: 0.29 * 100 comes out just under 29, and
    // floor alone would show 28 hundredths.
    const auto centis = static_cast<long long>(std::floor(seconds * 100.0 + 1e-6));
    // 3725.5 seconds are 372550 hundredths, which split into 1 hour, 2 minutes, 5 seconds and 50
    // hundredths: 1:02:05.50.
    const long long cs = centis % 100;
    const long long s = (centis / 100) % 60;
    const long long m = (centis / 6000) % 60;
    const long long h = centis / 360000;
    if (h > 0)
        return QString::asprintf("%lld:%02lld:%02lld.%02lld", h, m, s, cs);
    return QString::asprintf("%lld:%02lld.%02lld", m, s, cs);
}

// m:ss.mmm: filmed at hundreds of frames a second, frames lie milliseconds apart.
QString formatRealTime(double seconds)
{
    if (!(seconds > 0.0)) seconds = 0.0;
    const auto millis = static_cast<long long>(std::floor(seconds * 1000.0 + 1e-6));
    // Minutes are not carried into hours here: 3725.5 seconds read 62:05.500.
    const long long m = millis / 60000;
    return QString::asprintf("%lld:%02lld.%03lld", m, (millis / 1000) % 60, millis % 1000);
}

// Three figures where they matter: 12.5, 3.13, 0.39, 400.
QString formatPercent(double percent)
{
    const int decimals = percent >= 100.0 ? 0 : percent >= 10.0 ? 1 : 2;
    return QString::number(percent, 'f', decimals);
}

// The play glyph pointing the other way.
QIcon backwardIcon(const QStyle* style)
{
    const QIcon play = style->standardIcon(QStyle::SP_MediaPlay);
    QIcon icon;
    // Each size the style lists is mirrored on its own; a style that lists none gives an icon
    // without a picture.
    for (const QSize size : play.availableSizes()) {
        const QPixmap pixmap = play.pixmap(size);
        icon.addPixmap(QPixmap::fromImage(pixmap.toImage().mirrored(true, false)));
    }
    return icon;
}

} // namespace

TControlBar::TControlBar(QWidget* parent) : QWidget(parent)
{
    setAutoFillBackground(true);

    tracker_ = new QSlider(Qt::Horizontal, this);
    tracker_->setObjectName("tracker");
    tracker_->setRange(0, 0);
    tracker_->setFocusPolicy(Qt::NoFocus);
    tracker_->setEnabled(false);
    connect(tracker_, &QSlider::sliderPressed, this, [this] {
        // While this is set, setPosition() leaves the thumb alone, so position reports cannot pull
        // it from under the mouse.
        dragging_ = true;
        emit dragStarted();
    });
    connect(tracker_, &QSlider::sliderMoved, this, [this](int v) { emit seekRequested(v); });
    connect(tracker_, &QSlider::sliderReleased, this, [this] {
        // Cleared before the last seek goes out, so that a setPosition() made in answer can move
        // the thumb again. dragFinished follows that seek, so the final frame has been asked for
        // by then.
        dragging_ = false;
        emit seekRequested(tracker_->sliderPosition());
        emit dragFinished();
    });
    // Clicks on the groove and keys page or step the thumb; the picture goes with it.
    connect(tracker_, &QSlider::actionTriggered, this, [this](int action) {
        // Qt sends actionTriggered once sliderPosition() has moved but before value() follows, so
        // only the former holds the target. Drags are left out because sliderMoved already reports
        // them.
        if (action != QAbstractSlider::SliderMove)
            emit seekRequested(tracker_->sliderPosition());
    });

    play_ = makeButton("play", tr("Play"), QStyle::SP_MediaPlay);
    pause_ = makeButton("pause", tr("Pause"), QStyle::SP_MediaPause);
    stop_ = makeButton("stop", tr("Stop"), QStyle::SP_MediaStop);
    // With -1 makeButton() sets no standard icon; the icon or text is given afterwards.
    backward_ = makeButton("playBackward", tr("Play backwards (J)"), -1);
    backward_->setIcon(backwardIcon(style()));
    pingPong_ = makeButton("pingPong", tr("Ping-pong: loops turn at each end (P)"), -1);
    pingPong_->setText(QString::fromUtf8("\u21c4"));
    pingPong_->setCheckable(true);
    toStart_ = makeButton("toStart", tr("To start"), QStyle::SP_MediaSkipBackward);
    toEnd_ = makeButton("toEnd", tr("To end"), QStyle::SP_MediaSkipForward);
    markIn_ = makeButton("markIn", tr("Mark selection start"), -1);
    markIn_->setText("[");
    markOut_ = makeButton("markOut", tr("Mark selection end"), -1);
    markOut_->setText("]");
    clearSelection_ = makeButton("clearSelection", tr("Clear selection"), -1);
    clearSelection_->setText("x");
    connect(play_, &QToolButton::clicked, this, &TControlBar::playClicked);
    connect(pause_, &QToolButton::clicked, this, &TControlBar::pauseClicked);
    connect(stop_, &QToolButton::clicked, this, &TControlBar::stopClicked);
    connect(backward_, &QToolButton::clicked, this, &TControlBar::backwardClicked);
    connect(pingPong_, &QToolButton::toggled, this, &TControlBar::pingPongToggled);
    connect(toStart_, &QToolButton::clicked, this, &TControlBar::toStartClicked);
    connect(toEnd_, &QToolButton::clicked, this, &TControlBar::toEndClicked);
    // The control marks: it knows the current frame even before the panel has been told of it.
    connect(markIn_, &QToolButton::clicked, this, &TControlBar::markInClicked);
    connect(markOut_, &QToolButton::clicked, this, &TControlBar::markOutClicked);
    connect(clearSelection_, &QToolButton::clicked, this, [this] { setSelection(-1, -1); });

    display_ = new QLabel(this);
    display_->setObjectName("display");
    display_->setAlignment(Qt::AlignCenter);
    display_->setFrameShape(QFrame::StyledPanel);
    display_->setFrameShadow(QFrame::Sunken);
    selectionLabel_ = new QLabel(this);
    selectionLabel_->setObjectName("selection");
    selectionLabel_->setAlignment(Qt::AlignVCenter | Qt::AlignLeft);

    // These calls read the labels and place every button, so they have to come after all the
    // widgets exist.
    updateDisplay();
    updateSelectionMarks();
    relayout();
}

// The button belongs to the panel through its parent and starts disabled until setClip() enables
// it. It refuses focus, so a click does not take the keyboard away from the widget that has it. A
// negative icon means none, since Qt's standard pixmaps count from 0.
QToolButton* TControlBar::makeButton(const QString& objectName, const QString& toolTip, int icon)
{
    auto* b = new QToolButton(this);
    b->setObjectName(objectName);
    b->setToolTip(toolTip);
    b->setFocusPolicy(Qt::NoFocus);
    b->setAutoRaise(true);
    if (icon >= 0) b->setIcon(style()->standardIcon(static_cast<QStyle::StandardPixmap>(icon)));
    b->setEnabled(false);
    return b;
}

// Takes the marks as given, without ordering them or checking them against the clip; -1 leaves an
// end unset. The signal goes out even when nothing changed, so a listener that always calls back
// here would recurse.
void TControlBar::setSelection(int64_t first, int64_t last)
{
    selStart_ = first;
    selEnd_ = last;
    updateSelectionMarks();
    emit selectionChanged();
}

void TControlBar::setPingPong(bool on)
{
    // toggled also fires when code changes the button, so without the blocker this call would come
    // back out as pingPongToggled, as if the user had clicked.
    const QSignalBlocker block(pingPong_);
    pingPong_->setChecked(on);
}

void TControlBar::setParts(bool display, bool controls, bool positionControls,
                             bool selectionControls, bool tracker)
{
    showDisplay_ = display;
    showControls_ = controls;
    showPosition_ = positionControls;
    showSelection_ = selectionControls;
    showTracker_ = tracker;
    relayout();
    // Needed as well as the layout: hiding the selection buttons moves the marks into the display
    // text.
    updateDisplay();
}

// The slider counts only together with the controls, as in relayout(). With no row shown the
// height is 0, without even the padding.
int TControlBar::panelHeight() const
{
    int h = 0;
    if (showControls_ && showTracker_) h += kTrackerRow;
    if (showControls_) h += kButtonRow;
    if (showDisplay_) h += kDisplayRow;
    return h > 0 ? h + kPadding : 0;
}

int TControlBar::neededWidth() const
{
    // The rows as relayout() places them: a 4-pixel margin at each side.
    constexpr int kMargins = 8;
    int width = 0;
    if (showControls_) {
        // Counts the buttons and the 6-pixel group spaces of relayout(). With all ten shown this
        // makes 8 + 10 * 28 - 2 + 12 = 298 pixels before the selection text; the 2 is the gap that
        // the last button does not need.
        int buttons = 5;
        int separators = 0;
        if (showPosition_) {
            buttons += 2;
            separators += 6;
        }
        if (showSelection_) {
            buttons += 3;
            separators += 6;
        }
        width = kMargins + buttons * (kButtonSize + kGap) - kGap + separators;
        if (showSelection_) {
            const QFontMetrics metrics(selectionLabel_->font());
            // Measured with the frame count in both places, which has at least as many digits as
            // any frame number in the clip, so the result does not change as the marks move.
            const QString widest = tr("Frames %1 to %2").arg(frameCount_).arg(frameCount_);
            width += 4 + std::max(metrics.horizontalAdvance(widest), metrics.horizontalAdvance(tr("No selection")));
        }
    }
    if (showDisplay_) {
        // The frame, and room enough that the text never touches it.
        const int text = display_->fontMetrics().horizontalAdvance(widestDisplayText());
        // The display has a row to itself, so the wider row decides instead of the sum.
        width = std::max(width, kMargins + 2 * display_->frameWidth() + text + 12);
    }
    return width;
}

// Builds the longest text for either display mode, following the wording in updateDisplay(); a
// change to the text there has to be repeated here.
QString TControlBar::widestDisplayText() const
{
    const int64_t last = std::max<int64_t>(0, frameCount_ - 1);
    // With the selection buttons hidden, marks set from the keyboard show in the display too, and
    // real time where the clip was filmed faster or slower than it plays.
    const QString marks = (!(showControls_ && showSelection_) ? tr("   [%1–%2]").arg(last).arg(last) : QString())
                          + realTimeText(lengthSeconds_);
    const QString frames = tr("Frame %1 of %2").arg(frameCount_).arg(frameCount_) + marks;
    const QString time = tr("%1 / %2").arg(formatTime(lengthSeconds_), formatTime(lengthSeconds_)) + marks;
    const QFontMetrics metrics(display_->font());
    // Compared in pixels, as the number of characters says little in a proportional font.
    return metrics.horizontalAdvance(frames) >= metrics.horizontalAdvance(time) ? frames : time;
}

void TControlBar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The children are placed by hand, not by a Qt layout, so nothing else would move them when
    // the width changes.
    relayout();
}

void TControlBar::relayout()
{
    const int w = width();
    // y runs down the panel and grows only past rows that are shown, so the rows below a hidden
    // one move up.
    int y = kPadding / 2;

    const bool trackerShown = showControls_ && showTracker_;
    tracker_->setVisible(trackerShown);
    if (trackerShown) {
        tracker_->setGeometry(4, y, std::max(0, w - 8), kTrackerRow);
        y += kTrackerRow;
    }

    QToolButton* const transport[] = {play_, pause_, stop_, backward_, pingPong_};
    QToolButton* const position[] = {toStart_, toEnd_};
    QToolButton* const selection[] = {markIn_, markOut_, clearSelection_};
    int x = 4;
    const int by = y + (kButtonRow - kButtonSize) / 2;
    // A hidden button returns before x advances and so leaves no hole. The order of the calls
    // below is the order on screen from left to right.
    auto place = [&](QToolButton* b, bool shown) {
        b->setVisible(shown);
        if (!shown) return;
        b->setGeometry(x, by, kButtonSize, kButtonSize);
        x += kButtonSize + kGap;
    };
    for (auto* b : transport) place(b, showControls_);
    if (showControls_ && showPosition_) x += 6;
    for (auto* b : position) place(b, showControls_ && showPosition_);
    if (showControls_ && showSelection_) x += 6;
    for (auto* b : selection) place(b, showControls_ && showSelection_);
    const bool selectionText = showControls_ && showSelection_;
    selectionLabel_->setVisible(selectionText);
    if (selectionText) selectionLabel_->setGeometry(x + 4, y, std::max(0, w - x - 8), kButtonRow);
    if (showControls_) y += kButtonRow;

    display_->setVisible(showDisplay_);
    if (showDisplay_) display_->setGeometry(4, y, std::max(0, w - 8), kDisplayRow - 2);
}

// Starts the clip without marks, and without sending selectionChanged. A count of zero or less
// stands for no clip and disables the slider and all buttons.
void TControlBar::setClip(int64_t frameCount, double lengthSeconds)
{
    frameCount_ = std::max<int64_t>(0, frameCount);
    lengthSeconds_ = lengthSeconds;
    selStart_ = selEnd_ = -1;
    const int top = static_cast<int>(std::clamp<int64_t>(frameCount_ - 1, 0, INT32_MAX));
    {
        const QSignalBlocker block(tracker_);
        tracker_->setRange(0, top);
        // A click on the groove moves by a tenth of the clip: 30 frames of 300. Clips under ten
        // frames would get 0, hence the minimum of 1.
        tracker_->setPageStep(std::max(1, (top + 1) / 10));
        tracker_->setValue(0);
    }
    const bool loaded = frameCount_ > 0;
    tracker_->setEnabled(loaded);
    // makeButton() leaves its buttons disabled, so a new one has to join this list to become
    // usable.
    for (auto* b : {play_, pause_, stop_, backward_, pingPong_, toStart_, toEnd_, markIn_, markOut_, clearSelection_})
        b->setEnabled(loaded);
    updateSelectionMarks();
    updateDisplay();
}

// Both mark at the current frame: the one just asked for, even before its picture is up.
void TControlBar::markSelectionStart()
{
    if (frameCount_ <= 0) return;
    const int64_t at = frame_;
    // An end that lies before the new start is pulled along: marking 50 with the end at 40 selects
    // 50 to 50. An unset end stays -1, which the texts show as the clip's last frame.
    setSelection(at, selEnd_ >= 0 && selEnd_ < at ? at : selEnd_);
}

void TControlBar::markSelectionEnd()
{
    if (frameCount_ <= 0) return;
    const int64_t at = frame_;
    // Without a start the selection begins at frame 0; a start behind the new end is pulled back,
    // so marking the end at 30 with the start at 50 selects 30 to 30.
    setSelection(selStart_ < 0 ? 0 : std::min(selStart_, at), at);
}

// Takes two positions: frame drives the slider and the marks, while shownFrame and shownSeconds
// feed the display text, so the two can differ while a picture is on its way.
void TControlBar::setPosition(int64_t frame, double seconds, int displayMode, int state, int64_t shownFrame,
                                double shownSeconds)
{
    if (frame == frame_ && seconds == seconds_ && displayMode == displayMode_ && state == state_ &&
        shownFrame == shownFrame_ && shownSeconds == shownSeconds_)
        return;
    frame_ = frame;
    seconds_ = seconds;
    shownFrame_ = shownFrame;
    shownSeconds_ = shownSeconds;
    displayMode_ = displayMode;
    state_ = state;
    if (!dragging_) {
        const QSignalBlocker block(tracker_);
        tracker_->setValue(static_cast<int>(std::clamp<int64_t>(frame, 0, INT32_MAX)));
    }
    updateDisplay();
}

void TControlBar::setOpening(double fraction)
{
    // Any negative fraction becomes -1, meaning that nothing is being opened. Otherwise whole
    // percents are kept, 0.427 as 42, so calls within the same percent leave the label untouched.
    const int percent = fraction < 0.0 ? -1 : static_cast<int>(std::clamp(fraction, 0.0, 1.0) * 100.0);
    if (percent == openingPercent_)
        return;
    openingPercent_ = percent;
    updateDisplay();
}

void TControlBar::setNotice(const QString& notice)
{
    if (notice == notice_)
        return;
    notice_ = notice;
    // neededWidth() reserves no room for the notice, so the tooltip carries it in full.
    display_->setToolTip(notice);
    updateDisplay();
}

void TControlBar::setDisplayText(const QString& text)
{
    if (text == displayText_) return;
    displayText_ = text;
    updateDisplay();
}

void TControlBar::updateDisplay()
{
    // Opening comes before everything else, then the blank display without a clip; neither shows
    // marks or the notice.
    if (openingPercent_ >= 0) {
        display_->setText(tr("Opening… %1 %").arg(openingPercent_));
        return;
    }
    if (frameCount_ <= 0) {
        display_->setText(QString());
        return;
    }
    QString text = !displayText_.isEmpty() ? displayText_
                   : displayMode_ == 1 ? tr("Frame %1 of %2").arg(shownFrame_).arg(frameCount_)
                                       : tr("%1 / %2").arg(formatTime(shownSeconds_), formatTime(lengthSeconds_));
    // With the selection buttons hidden, marks set from the keyboard still show here.
    if (!(showControls_ && showSelection_) && selStart_ >= 0)
        text += tr("   [%1–%2]").arg(selStart_).arg(selEnd_ < 0 ? frameCount_ - 1 : selEnd_);
    // A text of the transport's own (two clips compared) stands for the clip's position.
    if (displayText_.isEmpty()) text += realTimeText(shownSeconds_);
    if (!notice_.isEmpty())
        text += QStringLiteral("   ") + notice_;
    display_->setText(text);
}

QString TControlBar::realTimeText(double clipSeconds) const
{
    // Without both rates there is no capture clock, and callers append an empty text.
    if (!(captureRate_ > 0.0 && clipFrameRate_ > 0.0)) return {};
    // The capture clock: the clip's time at the rate it was filmed.
    const double slowedBy = clipFrameRate_ / captureRate_;
    // Filmed at 1000 frames a second and played at 25, the factor is 0.025: 10 seconds of clip are
    // 0:00.250 of real time, and at a rate of 1 it plays at 2.50 %.
    return tr("   real time %1, playing at %2 %")
        .arg(formatRealTime(clipSeconds * slowedBy), formatPercent(rate_ * slowedBy * 100.0));
}

void TControlBar::setCaptureRate(double captureRate, double clipFrameRate)
{
    if (captureRate == captureRate_ && clipFrameRate == clipFrameRate_) return;
    captureRate_ = captureRate;
    clipFrameRate_ = clipFrameRate;
    updateDisplay();
}

void TControlBar::setRate(double rate)
{
    if (rate == rate_) return;
    // Here the rate only enters the real-time percentage.
    rate_ = rate;
    updateDisplay();
}

void TControlBar::updateSelectionMarks()
{
    if (selStart_ < 0 && selEnd_ < 0)
        selectionLabel_->setText(tr("No selection"));
    else
        selectionLabel_->setText(tr("Frames %1 to %2").arg(selStart_).arg(selEnd_ < 0 ? frameCount_ - 1 : selEnd_));
    // The marks can be part of the display text too, so both are refreshed together.
    updateDisplay();
}
