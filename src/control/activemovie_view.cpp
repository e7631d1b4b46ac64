// The media control's picture and panel. The engine's news reaches the user-interface thread
// through the control's view, which takes the newest picture and then hands the snapshot here.
#include "control/activemovie.h"

#include "media/player.h"
#include "control/control_bar.h"
#include "control/transport.h"
#include "view/picture_view.h"

#include <QTimer>

#include <cmath>
#include <utility>

using velmora::media::PlayState;

void TActiveMovie::syncWithEngine(const velmora::media::PlayerSnapshot& snap)
{
    if (!snap.opening) openWatch_->stop();
    panelRefreshPending_ = false; // this refresh is newer than any still to come
    refreshPanel(snap);
    // Last, so that a handler of the event sees the picture and panel of the new state.
    for (const auto& change : transport().takeStateChanges())
        emit OnStateChange(static_cast<int>(change.oldState), static_cast<int>(change.newState));
}

void TActiveMovie::refreshAfterCommand()
{
    view_->takePicture();
    schedulePanelRefresh();
}

void TActiveMovie::schedulePanelRefresh()
{
    // A handler often writes several properties in a row (a frame step: the display mode, the
    // position, the mode again); the panel shows their outcome once, when the handler is done.
    if (std::exchange(panelRefreshPending_, true)) return;
    QTimer::singleShot(0, this, [this] { applyPanelRefresh(); });
}

void TActiveMovie::applyPanelRefresh()
{
    if (std::exchange(panelRefreshPending_, false)) refreshPanel(transport().snapshot());
}

int64_t TActiveMovie::shownFrame() const { return view_->shownFrame(); }

void TActiveMovie::refreshPanel(const velmora::media::PlayerSnapshot& snap)
{
    const int64_t count = ready(snap) ? snap.info.frameCount : 0;
    if (count != panelFrameCount_) {
        panelFrameCount_ = count;
        panel_->setClip(count, ready(snap) ? snap.info.lengthSeconds : 0.0);
        clipArrived(snap);
        updateGeometry(); // the picture's natural size came or went with the clip
    }
    // While paused, the counter names the picture on screen until the newest one arrives (two
    // clips compared say which frames they show themselves).
    int64_t shown = snap.position;
    double shownSeconds = snap.positionSeconds;
    const int64_t onScreen = view_->shownFrame();
    if (!comparison_ && snap.state != PlayState::Running && onScreen >= 0 && onScreen != shown) {
        shown = onScreen;
        shownSeconds = player().frameStart(shown);
    }
    panel_->setDisplayText(comparison_ ? comparison_->positionText() : QString());
    panel_->setPosition(snap.position, snap.positionSeconds, displayMode_, static_cast<int>(snap.state), shown,
                        shownSeconds);
    panel_->setOpening(snap.opening ? snap.openProgress : -1.0);
    panel_->setNotice(ready(snap) ? QString::fromStdString(snap.info.notice) : QString());
}

bool TActiveMovie::stillSettled() const { return transport().stillSettled(); }

void TActiveMovie::seekFromPanel(int64_t frame)
{
    const auto snap = transport().snapshot();
    if (!ready(snap) || snap.info.frameCount <= 0) return;
    transport().seekToFrame(std::clamp<int64_t>(frame, 0, snap.info.frameCount - 1));
    refreshAfterCommand();
}

void TActiveMovie::selectionFromPanel()
{
    // A start marked alone runs to the end of the clip.
    const int64_t first = panel_->selectionStart();
    const int64_t last = panel_->selectionEnd();
    if (first < 0 && last < 0) {
        transport().setSelection(-1, -1);
        return;
    }
    const int64_t count = transport().snapshot().info.frameCount;
    transport().setSelection(std::max<int64_t>(first, 0), last >= 0 ? last : count - 1);
}

void TActiveMovie::updatePanelParts()
{
    panel_->setParts(showDisplay_, showControls_, showPositionControls_, showSelectionControls_,
                     showTracker_);
    relayout();
    updateGeometry();
}

void TActiveMovie::relayout()
{
    const int h = std::min(panel_->panelHeight(), height());
    panel_->setVisible(h > 0);
    panel_->setGeometry(0, height() - h, width(), h);
    if (comparison_)
        comparison_->layOut(pictureArea());
    else
        view_->setGeometry(pictureArea());
}

QRect TActiveMovie::pictureArea() const
{
    const int h = panel_->panelHeight();
    return QRect(0, 0, width(), std::max(0, height() - h));
}

void TActiveMovie::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    relayout();
}

QSize TActiveMovie::sizeHint() const
{
    auto* self = const_cast<TActiveMovie*>(this);
    const int factor = movieWindowSize_ == 1 ? 2 : 1;
    return QSize(self->ImageSourceWidth() * factor,
                 self->ImageSourceHeight() * factor + panel_->panelHeight());
}

int TActiveMovie::panelNeededWidth() const { return panel_->neededWidth(); }

void TActiveMovie::setPictureAtWindowSize(bool on)
{
    // Off, as most pictures are, the view keeps whatever the user made of it (magnified, panned).
    const bool was = pictureAtWindowSize_;
    pictureAtWindowSize_ = on;
    if (on || was) applyPictureScale();
}

void TActiveMovie::applyPictureScale()
{
    if (!pictureAtWindowSize_) {
        view_->showWhole();
        return;
    }
    velmora::view::ViewState state = view_->viewState();
    state.scale = movieWindowSize_ == 1 ? 2.0 : 1.0;
    view_->setViewState(state);
}
