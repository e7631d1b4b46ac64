#include "view/picture_view.h"

#include "media/player.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QWheelEvent>

#include <cmath>
#include <utility>

#include <algorithm>

namespace velmora::view {

class PictureView::Pan : public PointerHandler {
public:
    explicit Pan(PictureView& view) : view_(view) {}

    bool pointerPressed(const PointerEvent& event) override
    {
        if (event.button != Qt::LeftButton || view_.state_.fitted()) return false;
        from_ = event.widget;
        view_.updateCursor();
        return true;
    }
    void pointerDragged(const PointerEvent& event) override
    {
        if (!from_) return;
        const QPointF delta = event.widget - *from_;
        from_ = event.widget;
        view_.panBy(delta);
    }
    void pointerReleased(const PointerEvent&) override
    {
        from_.reset();
        view_.updateCursor();
    }
    std::optional<Qt::CursorShape> cursor() const override
    {
        // The hand while the picture can be dragged.
        if (view_.state_.fitted() || !view_.mapping().cropped()) return std::nullopt;
        return from_ ? Qt::ClosedHandCursor : Qt::OpenHandCursor;
    }
    void stop() { from_.reset(); }

private:
    PictureView& view_;
    // Where the last drag event was, while the left button drags the picture.
    std::optional<QPointF> from_;
};

PictureView::PictureView(QWidget* parent) : QWidget(parent), pan_(std::make_unique<Pan>(*this))
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Moves without a button reach the handlers too (a drawing tool's preview).
    setMouseTracking(true);
    handlers_.push_back({pan_.get(), PointerOrder::Pan});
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

void PictureView::takePicture()
{
    if (handed_) return;
    adopt(player_->picture());
    takeGhosts(false);
}

void PictureView::setHandedPictures(bool on) { handed_ = on; }

void PictureView::showPicture(media::PicturePtr picture)
{
    adopt(std::move(picture));
    takeGhosts(false);
}

void PictureView::clearPicture() { adopt(nullptr); }

void PictureView::adopt(media::PicturePtr picture)
{
    if (picture == picture_) return;
    const bool sizeChanged = !picture_ || !picture || picture_->width != picture->width
                             || picture_->height != picture->height;
    picture_ = std::move(picture);
    // Ghosts belong to one picture: the next one gets its own, or none.
    ghostsFrom_ = {};
    if (!composite_.isNull()) spareComposite_ = std::move(composite_);
    composite_ = QImage();
    ++shownSerial_;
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

void PictureView::setGhosts(const GhostSettings& settings)
{
    const GhostSettings clamped = settings.clamped();
    if (clamped == ghosts_) return;
    ghosts_ = clamped;
    player_->setNeighbours(ghosts_.wish());
    takeGhosts(true);
    emit ghostsChanged(ghosts_);
}

void PictureView::setGhostsOn(bool on)
{
    GhostSettings settings = ghosts_;
    settings.on = on;
    setGhosts(settings);
}

void PictureView::takeGhosts(bool force)
{
    media::NeighbourPictures neighbours;
    if (ghosts_.on && picture_) neighbours = player_->neighbours();
    // Only the neighbours of this very picture: the engine may have published a newer one since.
    const bool own = picture_ && neighbours.around == picture_->frame;
    if (!own) neighbours = {};
    if (!force && neighbours.around == ghostsFrom_.around && neighbours.pictures == ghostsFrom_.pictures) return;
    ghostsFrom_ = std::move(neighbours);
    if (!composite_.isNull()) spareComposite_ = std::move(composite_);
    composite_ = QImage();
    if (own && !image_.isNull()) composite_ = composeGhosts(*picture_, ghostsFrom_, ghosts_, std::move(spareComposite_));
    ++shownSerial_;
    update();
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
    if (gesture_ == pan_.get()) gesture_ = nullptr;
    pan_->stop();
    showWhole();
}

void PictureView::addPointerHandler(PointerHandler* handler, PointerOrder order)
{
    removePointerHandler(handler);
    const auto after = std::find_if(handlers_.begin(), handlers_.end(), [order](const Handler& h) { return h.order > order; });
    handlers_.insert(after, {handler, order});
    updateCursor();
}

void PictureView::removePointerHandler(PointerHandler* handler)
{
    if (gesture_ == handler) gesture_ = nullptr;
    std::erase_if(handlers_, [handler](const Handler& h) { return h.handler == handler; });
    updateCursor();
}

void PictureView::addOverlay(Overlay* overlay)
{
    removeOverlay(overlay);
    overlays_.push_back(overlay);
    update();
}

void PictureView::removeOverlay(Overlay* overlay)
{
    std::erase(overlays_, overlay);
    update();
}

void PictureView::updateCursor()
{
    for (const Handler& h : handlers_) {
        if (const auto shape = h.handler->cursor()) {
            setCursor(*shape);
            return;
        }
    }
    unsetCursor();
}

PointerEvent PictureView::pointerEvent(const QMouseEvent& event) const
{
    return {event.position(), mapping().toPicture(event.position()), event.button(), event.buttons(), event.modifiers()};
}

void PictureView::mousePressEvent(QMouseEvent* event)
{
    if (gesture_) {
        // Another button during a gesture belongs to it.
        event->accept();
        return;
    }
    const PointerEvent e = pointerEvent(*event);
    // A handler may leave the chain while it is asked: the chain is walked on a copy.
    const std::vector<Handler> chain = handlers_;
    for (const Handler& h : chain) {
        if (h.handler->pointerPressed(e)) {
            gesture_ = h.handler;
            gestureButton_ = event->button();
            event->accept();
            return;
        }
    }
    QWidget::mousePressEvent(event);
}

void PictureView::mouseMoveEvent(QMouseEvent* event)
{
    const PointerEvent e = pointerEvent(*event);
    if (gesture_) {
        gesture_->pointerDragged(e);
        event->accept();
        return;
    }
    const std::vector<Handler> chain = handlers_;
    for (const Handler& h : chain) h.handler->pointerHovered(e);
    QWidget::mouseMoveEvent(event);
}

void PictureView::mouseReleaseEvent(QMouseEvent* event)
{
    if (!gesture_ || event->button() != gestureButton_) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    PointerHandler* handler = std::exchange(gesture_, nullptr);
    handler->pointerReleased(pointerEvent(*event));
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
    drawPicture(painter, shownImage(), map);
    for (Overlay* overlay : overlays_) {
        painter.save();
        overlay->paint(painter, map);
        painter.restore();
    }
    paintOverview(painter, map);
}

void drawPicture(QPainter& painter, const QImage& image, const ViewMapping& map)
{
    const QRectF target = map.target();
    painter.save();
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
        const QRect source = visible.toAlignedRect().intersected(QRect(QPoint(0, 0), image.size()));
        const QRectF drawn(target.left() + source.left() * map.scale(), target.top() + source.top() * map.scale(),
                           source.width() * map.scale(), source.height() * map.scale());
        painter.drawImage(drawn, image, source);
    } else if (map.wholeMultiple() && target.width() == image.width() && !map.mirrored()) {
        painter.drawImage(target.topLeft(), image);
    } else {
        painter.drawImage(target, image);
    }
    painter.restore();
}

const QImage& PictureView::overviewPicture(QSize size, bool mirrored)
{
    // Made once per picture: panning repaints often with the same one. Sampled bilinearly, which
    // costs what the small picture has pixels (an averaging scale-down of a whole 1080p frame
    // cost more than the rest of a magnified paint).
    if (overviewOf_ == shownSerial_ && overview_.size() == size && overviewMirrored_ == mirrored) return overview_;
    if (overview_.size() != size) overview_ = QImage(size, QImage::Format_RGB32);
    {
        QPainter small(&overview_);
        small.setRenderHint(QPainter::SmoothPixmapTransform, true);
        if (mirrored) {
            small.translate(size.width(), 0.0);
            small.scale(-1.0, 1.0);
        }
        small.drawImage(QRect(QPoint(0, 0), size), shownImage());
    }
    overviewOf_ = shownSerial_;
    overviewMirrored_ = mirrored;
    return overview_;
}

void PictureView::paintOverview(QPainter& painter, const ViewMapping& map)
{
    const QRectF box = map.overview();
    if (box.isEmpty()) return;
    painter.resetTransform();
    painter.setPen(QColor(0, 0, 0));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(box.adjusted(-1, -1, 0, 0));
    painter.drawImage(box.topLeft(), overviewPicture(box.size().toSize(), map.mirrored()));
    // The part out of view is dimmed; the part in view keeps its colours inside a light frame.
    const QRectF frame = map.overviewFrame().intersected(box);
    const QRegion outside = QRegion(box.toAlignedRect()) - QRegion(frame.toAlignedRect());
    for (const QRect& r : outside)
        painter.fillRect(r, QColor(0, 0, 0, 120));
    painter.setPen(QColor(255, 255, 255));
    painter.drawRect(frame.toAlignedRect().adjusted(0, 0, -1, -1));
}

} // namespace velmora::view
