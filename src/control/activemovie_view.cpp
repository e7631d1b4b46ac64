// The media control's picture and panel, and the one gate through which the engine's news
// reaches the user-interface thread.
#include "control/activemovie.h"

#include "media/player.h"
#include "control/control_panel.h"

#include <QPaintEvent>
#include <QPainter>
#include <QTimer>

#include <cmath>

using velmora::media::PlayState;

void TActiveMovie::engineNotified()
{
    // Engine thread. One wake-up in flight is enough: the handler reads the latest snapshot and
    // every state change recorded so far. Posting (not calling) also wakes a load that waits in
    // processEvents(WaitForMoreEvents).
    if (wakePosted_.exchange(true)) return;
    QMetaObject::invokeMethod(
        this,
        [this] {
            wakePosted_ = false;
            syncWithEngine();
        },
        Qt::QueuedConnection);
}

void TActiveMovie::syncWithEngine()
{
    const auto snap = player_->snapshot();
    if (!snap.opening) openWatch_->stop();
    const auto picture = player_->picture();
    if (picture != picture_) adoptPicture(picture);
    refreshPanel(snap);
    // Last, so that a handler of the event sees the picture and panel of the new state.
    for (const auto& change : player_->takeStateChanges())
        emit OnStateChange(static_cast<int>(change.oldState), static_cast<int>(change.newState));
}

void TActiveMovie::adoptPicture(velmora::media::PicturePtr picture)
{
    if (picture == picture_) return;
    picture_ = std::move(picture);
    if (picture_ && picture_->width > 0 && picture_->height > 0)
        image_ = QImage(picture_->pixels.data(), picture_->width, picture_->height, picture_->stride,
                        QImage::Format_RGB32);
    else
        image_ = QImage();
    update(pictureArea());
    // Queued, as the state events are: never from inside a property call.
    if (picture_)
        QMetaObject::invokeMethod(this, [this, frame = picture_->frame] { emit pictureShown(frame); },
                                  Qt::QueuedConnection);
}

int64_t TActiveMovie::shownFrame() const { return picture_ ? picture_->frame : -1; }

void TActiveMovie::refreshPanel(const velmora::media::PlayerSnapshot& snap)
{
    const int64_t count = ready(snap) ? snap.info.frameCount : 0;
    if (count != panelFrameCount_) {
        panelFrameCount_ = count;
        panel_->setClip(count, ready(snap) ? snap.info.lengthSeconds : 0.0);
        updateGeometry(); // the picture's natural size came or went with the clip
    }
    // While paused, the counter names the picture on screen until the newest one arrives.
    int64_t shown = snap.position;
    double shownSeconds = snap.positionSeconds;
    if (snap.state != PlayState::Running && picture_ && picture_->frame >= 0 && picture_->frame != shown) {
        shown = picture_->frame;
        shownSeconds = player_->frameStart(shown);
    }
    panel_->setPosition(snap.position, snap.positionSeconds, displayMode_, static_cast<int>(snap.state), shown,
                        shownSeconds);
    panel_->setOpening(snap.opening ? snap.openProgress : -1.0);
}

bool TActiveMovie::stillSettled() const
{
    const auto snap = player_->snapshot();
    if (!ready(snap) || snap.state == PlayState::Running) return true;
    return snap.stillFor == snap.position && picture_ == player_->picture();
}

void TActiveMovie::seekFromPanel(int64_t frame)
{
    const auto snap = player_->snapshot();
    if (!ready(snap) || snap.info.frameCount <= 0) return;
    player_->seekToFrame(std::clamp<int64_t>(frame, 0, snap.info.frameCount - 1));
    adoptPicture(player_->picture());
    refreshPanel(player_->snapshot());
}

void TActiveMovie::selectionFromPanel()
{
    // A start marked alone runs to the end of the clip.
    const int64_t first = panel_->selectionStart();
    const int64_t last = panel_->selectionEnd();
    if (first < 0 && last < 0) {
        player_->setSelection(-1, -1);
        return;
    }
    const int64_t count = player_->snapshot().info.frameCount;
    player_->setSelection(std::max<int64_t>(first, 0), last >= 0 ? last : count - 1);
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
    update(pictureArea());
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

void TActiveMovie::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    const QRect area = pictureArea();
    if (image_.isNull() || area.isEmpty()) {
        painter.fillRect(area & event->rect(), Qt::black);
        return;
    }
    // Fit the whole picture, proportions kept, centred; black bars fill the rest.
    const double scale = std::min(static_cast<double>(area.width()) / image_.width(),
                                  static_cast<double>(area.height()) / image_.height());
    const double whole = std::round(scale);
    const bool pixelExact = whole >= 1.0 && std::abs(scale - whole) < 1e-9;
    const int w = pixelExact ? image_.width() * static_cast<int>(whole)
                             : std::max(1, static_cast<int>(std::lround(image_.width() * scale)));
    const int h = pixelExact ? image_.height() * static_cast<int>(whole)
                             : std::max(1, static_cast<int>(std::lround(image_.height() * scale)));
    const QRect target(area.left() + (area.width() - w) / 2, area.top() + (area.height() - h) / 2, w, h);

    const QRegion bars = QRegion(area) - QRegion(target);
    for (const QRect& r : bars)
        painter.fillRect(r, Qt::black);
    // Whole multiples keep every pixel sharp for study; anything else is smoothed.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, !pixelExact);
    if (pixelExact && whole == 1.0)
        painter.drawImage(target.topLeft(), image_);
    else
        painter.drawImage(target, image_);
}
