#include "app/main.h"
#include "playback/studykeys.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QSlider>
#include <QToolButton>

namespace {

// A track bar notifies once more when a user action on it ends (mouse or key released), whether
// or not its position changed; the frame-rate handler runs for that notification too. Runs are
// queued so that the bar has finished handling the release before the handler reads it.
class TrackBarEndNotifier : public QObject {
public:
    TrackBarEndNotifier(QSlider* bar, TfMain* main) : QObject(bar), bar_(bar), main_(main) { bar->installEventFilter(this); }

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
                queueChange(main_, bar_);
            }
            break;
        case QEvent::KeyRelease: {
            const auto* key = static_cast<QKeyEvent*>(event);
            if (!key->isAutoRepeat() && movesThumb(key->key())) queueChange(main_, bar_);
            break;
        }
        default:
            break;
        }
        return false;
    }

    static void queueChange(TfMain* main, QSlider* bar)
    {
        QMetaObject::invokeMethod(main, [main, bar] { main->tbFrameRateChange(bar); }, Qt::QueuedConnection);
    }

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

    QSlider* bar_;
    TfMain* main_;
    bool pressed_ = false;
};

} // namespace

void TfMain::connectPlaybackHandlers()
{
    connect(sbPlay, &QToolButton::clicked, this, [this] { sbPlayClick(sbPlay); });
    connect(sbPause, &QToolButton::clicked, this, [this] { sbPlayClick(sbPause); });
    connect(sbStop, &QToolButton::clicked, this, [this] { sbStopClick(sbStop); });
    // Like the handlers of the form they come from, the check boxes act on every change of state.
    connect(cbLoop, &QCheckBox::toggled, this, [this] { cbLoopClick(cbLoop); });
    connect(cbClick, &QCheckBox::toggled, this, [this] { cbClickClick(cbClick); });
    connect(sbNextFrame, &QToolButton::clicked, this, [this] { sbNextFrameClick(sbNextFrame); });
    connect(sbPrevFrame, &QToolButton::clicked, this, [this] { sbPrevFrameClick(sbPrevFrame); });
    connect(cbFrames, &QComboBox::editTextChanged, this, [this] { cbFramesChange(cbFrames); });
    connect(sbFrameAdd, &QToolButton::clicked, this, [this] { sbFrameAddClick(sbFrameAdd); });
    connect(sbFrameDec, &QToolButton::clicked, this, [this] { sbFrameDecClick(sbFrameDec); });

    // The frame-rate handler runs for every notification of the bar: each position change (the
    // user's or the program's), each user action that leaves the position where it was (a key or
    // a page click at an end of the bar), and the end of each user action.
    connect(tbFrameRate, &QSlider::valueChanged, this, [this] { tbFrameRateChange(tbFrameRate); });
    connect(tbFrameRate, &QSlider::actionTriggered, this, [this](int action) {
        // An action that moves the thumb is followed at once by valueChanged.
        if (action != QAbstractSlider::SliderNoAction && tbFrameRate->sliderPosition() == tbFrameRate->value())
            TrackBarEndNotifier::queueChange(this, tbFrameRate);
    });
    new TrackBarEndNotifier(tbFrameRate, this);
    new StudyKeys(this);
}
