#include "view/picture_view.h"

#include "media/player.h"

#include <QPaintEvent>
#include <QPainter>

namespace velmora::view {

PictureView::PictureView(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    player_ = std::make_unique<media::Player>([this] { engineNotified(); });
}

PictureView::~PictureView()
{
    // The engine's threads end here, so no notification can reach a half-destroyed view.
    player_.reset();
}

media::Player& PictureView::player() { return *player_; }

void PictureView::engineNotified()
{
    // One wake-up in flight is enough: the handler reads the newest snapshot and picture. Posting
    // (not calling) also wakes a load that waits in processEvents(WaitForMoreEvents).
    if (wakePosted_.exchange(true)) return;
    QMetaObject::invokeMethod(
        this,
        [this] {
            wakePosted_ = false;
            sync();
        },
        Qt::QueuedConnection);
}

void PictureView::sync()
{
    const media::PlayerSnapshot snapshot = player_->snapshot();
    takePicture();
    emit engineChanged(snapshot);
}

void PictureView::takePicture() { adopt(player_->picture()); }

void PictureView::clearPicture() { adopt(nullptr); }

void PictureView::adopt(media::PicturePtr picture)
{
    if (picture == picture_) return;
    picture_ = std::move(picture);
    if (picture_ && picture_->width > 0 && picture_->height > 0)
        image_ = QImage(picture_->pixels.data(), picture_->width, picture_->height, picture_->stride,
                        QImage::Format_RGB32);
    else
        image_ = QImage();
    update();
    // Queued, as the engine's news is: never from inside a command.
    if (picture_)
        QMetaObject::invokeMethod(this, [this, frame = picture_->frame] { emit pictureShown(frame); },
                                  Qt::QueuedConnection);
}

void PictureView::setViewState(const ViewState& state)
{
    if (state == state_) return;
    state_ = state;
    update();
    emit viewStateChanged(state_);
}

ViewMapping PictureView::mapping() const { return ViewMapping(image_.size(), rect(), state_); }

void PictureView::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    const ViewMapping map = mapping();
    if (map.isNull()) {
        painter.fillRect(event->rect(), Qt::black);
        return;
    }
    const QRectF target = map.target();
    const QRegion bars = QRegion(rect()) - QRegion(target.toAlignedRect().intersected(rect()));
    for (const QRect& r : bars)
        painter.fillRect(r, Qt::black);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, !map.sharpPixels());
    if (map.mirrored()) {
        // Drawn through the mirror: x runs from the target's right edge leftwards.
        painter.translate(target.left() + target.right(), 0.0);
        painter.scale(-1.0, 1.0);
    }
    const QRectF visible = map.visiblePicture();
    if (!map.state().fitted() && visible.isValid()) {
        // Magnified: only the part in view is drawn, in whole picture pixels so that the squares
        // line up with their neighbours.
        const QRect source = visible.toAlignedRect().intersected(QRect(QPoint(0, 0), image_.size()));
        const QRectF drawn(target.left() + source.left() * map.scale(), target.top() + source.top() * map.scale(),
                           source.width() * map.scale(), source.height() * map.scale());
        painter.drawImage(drawn, image_, source);
    } else if (map.wholeMultiple() && target.width() == image_.width() && !map.mirrored()) {
        painter.drawImage(target.topLeft(), image_);
    } else {
        painter.drawImage(target, image_);
    }
}

} // namespace velmora::view
