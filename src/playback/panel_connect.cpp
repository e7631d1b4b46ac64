#include "app/main.h"
#include "compare/session.h"
#include "control/activemovie.h"
#include "playback/studykeys.h"
#include "playback/transport.h"
#include "playback/videofrm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QSlider>
#include <QToolButton>

#include <functional>
#include <memory>
#include <utility>

namespace {

// A track bar notifies once more when a user action on it ends (mouse or key released), whether
// or not its position changed; the frame-rate handler runs for that notification too. Runs are
// queued so that the bar has finished handling the release before the handler reads it.
class TrackBarEndNotifier : public QObject {
public:
    // `notify` runs the frame-rate handler (inside its guard).
    TrackBarEndNotifier(QSlider* bar, std::function<void()> notify) : QObject(bar), notify_(std::move(notify))
    {
        bar->installEventFilter(this);
    }

    bool eventFilter(QObject*, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            if (static_cast<QMouseEvent*>(event)->button() & (Qt::LeftButton | Qt::MiddleButton)) pressed_ = true;
            break;
        case QEvent::MouseButtonRelease:
            if (pressed_ && !(static_cast<QMouseEvent*>(event)->buttons() & (Qt::LeftButton | Qt::MiddleButton))) {
                pressed_ = false;
                queueChange();
            }
            break;
        case QEvent::KeyRelease: {
            const auto* key = static_cast<QKeyEvent*>(event);
            if (!key->isAutoRepeat() && movesThumb(key->key())) queueChange();
            break;
        }
        default:
            break;
        }
        return false;
    }

    void queueChange() { QMetaObject::invokeMethod(this, notify_, Qt::QueuedConnection); }

private:
    static bool movesThumb(int key)
    {
        switch (key) {
        case Qt::Key_Left: case Qt::Key_Right: case Qt::Key_Up: case Qt::Key_Down:
        case Qt::Key_PageUp: case Qt::Key_PageDown: case Qt::Key_Home: case Qt::Key_End:
            return true;
        default:
            return false;
        }
    }

    const std::function<void()> notify_;
    bool pressed_ = false;
};

} // namespace

void TfMain::connectPlaybackHandlers()
{
    playToggle_ = std::make_unique<velmora::PlayToggle>(*sbPlay, *sbPause);
    compareSetups_ = std::make_unique<velmora::compare::Setups>();
    connect(sbPlay, &QToolButton::clicked, this, guard([this] { sbPlayClick(sbPlay); }));
    connect(sbPause, &QToolButton::clicked, this, guard([this] { sbPlayClick(sbPause); }));
    connect(sbStop, &QToolButton::clicked, this, guard([this] { sbStopClick(sbStop); }));
    // Like the handlers of the form they come from, the check boxes act on every change of state.
    connect(cbLoop, &QCheckBox::toggled, this, guard([this] { cbLoopClick(cbLoop); }));
    connect(cbClick, &QCheckBox::toggled, this, guard([this] { cbClickClick(cbClick); }));
    connect(sbNextFrame, &QToolButton::clicked, this, guard([this] { sbNextFrameClick(sbNextFrame); }));
    connect(sbPrevFrame, &QToolButton::clicked, this, guard([this] { sbPrevFrameClick(sbPrevFrame); }));
    connect(cbFrames, &QComboBox::editTextChanged, this, guard([this] { cbFramesChange(cbFrames); }));
    connect(sbFrameAdd, &QToolButton::clicked, this, guard([this] { sbFrameAddClick(sbFrameAdd); }));
    connect(sbFrameDec, &QToolButton::clicked, this, guard([this] { sbFrameDecClick(sbFrameDec); }));

    // The frame-rate handler runs for every notification of the bar: each position change (the
    // user's or the program's), each user action that leaves the position where it was (a key or
    // a page click at an end of the bar), and the end of each user action.
    const auto rateChange = guard([this] { tbFrameRateChange(tbFrameRate); });
    auto* endNotifier = new TrackBarEndNotifier(tbFrameRate, rateChange);
    connect(tbFrameRate, &QSlider::valueChanged, this, rateChange);
    connect(tbFrameRate, &QSlider::actionTriggered, this, [this, endNotifier](int action) {
        // An action that moves the thumb is followed at once by valueChanged.
        if (action != QAbstractSlider::SliderNoAction && tbFrameRate->sliderPosition() == tbFrameRate->value())
            endNotifier->queueChange();
    });
}

void TfMain::attachVideoWindow(TfVideo& video)
{
    StudyKeys::Panel panel;
    panel.transportEnabled = [this] { return sbPlay->isEnabled(); };
    panel.playOrPause = [this] { sbPlayClick(sbPlay); };
    panel.stepForward = [this] { sbNextFrameClick(sbNextFrame); };
    panel.stepBackward = [this] { sbPrevFrameClick(sbPrevFrame); };
    new StudyKeys(*this, video, std::move(panel), errors_);
    // Loaded again as the play list loads: the labels, the rate bar and the time line follow.
    connect(video.am, &TActiveMovie::seriesRateChanged, this, guard([this, &video] { LoadClip(video.am->FileName()); }));
    connectCompareHandlers(video);
}
