#include "view/picture_view.h"

#include "media/player.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QWheelEvent>

#include <cmath>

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
    const bool sizeChanged = !picture_ || !picture || picture_->width != picture->width
                             || picture_->height != picture->height;
    picture_ = std::move(picture);
    if (picture_ && picture_->width > 0 && picture_->height > 0)
        image_ = QImage(picture_->pixels.data(), picture_->width, picture_->height, picture_->stride,
                        QImage::Format_RGB32);
    else
        image_ = QImage();
    update();
    if (sizeChanged) updateCursor();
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
    updateCursor();
    emit viewStateChanged(state_);
}

void PictureView::magnify(double factor) { setViewState(mapping().magnified(factor)); }

void PictureView::magnifyAt(QPointF widgetPoint, double factor)
{
    setViewState(mapping().magnified(factor, widgetPoint));
}

void PictureView::showWhole() { setViewState({0.0, {}, state_.mirrored}); }

void PictureView::showActualPixels()
{
    // Screen pixels, not Qt's device-independent ones.
    setViewState(mapping().atScale(1.0 / devicePixelRatioF()));
}

void PictureView::panBy(QPointF delta) { setViewState(mapping().pannedBy(delta)); }

void PictureView::setMirrored(bool on)
{
    ViewState state = state_;
    state.mirrored = on;
    setViewState(state);
}

void PictureView::resetMagnification()
{
    dragFrom_.reset();
    showWhole();
}

void PictureView::updateCursor()
{
    const bool draggable = !state_.fitted() && mapping().cropped();
    if (!draggable) {
        unsetCursor();
        dragFrom_.reset();
    } else {
        setCursor(dragFrom_ ? Qt::ClosedHandCursor : Qt::OpenHandCursor);
    }
}

void PictureView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || state_.fitted()) {
        QWidget::mousePressEvent(event);
        return;
    }
    dragFrom_ = event->position();
    updateCursor();
    event->accept();
}

void PictureView::mouseMoveEvent(QMouseEvent* event)
{
    if (!dragFrom_ || !(event->buttons() & Qt::LeftButton)) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    const QPointF at = event->position();
    const QPointF delta = at - *dragFrom_;
    dragFrom_ = at;
    panBy(delta);
    event->accept();
}

void PictureView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !dragFrom_) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    dragFrom_.reset();
    updateCursor();
    event->accept();
}

void PictureView::wheelEvent(QWheelEvent* event)
{
    // The plain wheel is left to the windows around the view.
    if (!(event->modifiers() & Qt::ControlModifier) || event->angleDelta().y() == 0) {
        event->ignore();
        return;
    }
    // One notch (120) is 1.25 times; finer wheels give part of it.
    constexpr double kNotch = 120.0;
    constexpr double kPerNotch = 1.25;
    magnifyAt(event->position(), std::pow(kPerNotch, event->angleDelta().y() / kNotch));
    event->accept();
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
    paintOverview(painter, map);
}

void PictureView::paintOverview(QPainter& painter, const ViewMapping& map)
{
    const QRectF box = map.overview();
    if (box.isEmpty()) return;
    painter.resetTransform();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.setPen(QColor(0, 0, 0));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(box.adjusted(-1, -1, 0, 0));
    if (map.mirrored()) {
        painter.save();
        painter.translate(box.left() + box.right(), 0.0);
        painter.scale(-1.0, 1.0);
        painter.drawImage(box, image_);
        painter.restore();
    } else {
        painter.drawImage(box, image_);
    }
    // The part out of view is dimmed; the part in view keeps its colours inside a light frame.
    const QRectF frame = map.overviewFrame().intersected(box);
    const QRegion outside = QRegion(box.toAlignedRect()) - QRegion(frame.toAlignedRect());
    for (const QRect& r : outside)
        painter.fillRect(r, QColor(0, 0, 0, 120));
    painter.setPen(QColor(255, 255, 255));
    painter.drawRect(frame.toAlignedRect().adjusted(0, 0, -1, -1));
}

} // namespace velmora::view
