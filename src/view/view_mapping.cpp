#include "view/view_mapping.h"

#include <algorithm>
#include <cmath>

namespace velmora::view {

namespace {

// One axis of a magnified picture: where its start lies so that `centre` is in the middle of the
// area, pulled back so that the picture covers the area where it is larger, or centred where it
// is smaller. Returns the start; `centre` is set to the centre actually shown.
double placeAxis(double areaStart, double areaLength, double pictureLength, double scale, double& centre)
{
    const double shown = pictureLength * scale;
    if (shown <= areaLength) {
        centre = pictureLength / 2.0;
        return areaStart + (areaLength - shown) / 2.0;
    }
    const double half = areaLength / 2.0 / scale;
    centre = std::clamp(centre, half, pictureLength - half);
    return areaStart + areaLength / 2.0 - centre * scale;
}

} // namespace

ViewMapping::ViewMapping(QSize picture, QRect area, const ViewState& state)
    : picture_(picture), area_(area), state_(state)
{
    if (isNull()) return;
    const double fit = std::min(double(area.width()) / picture.width(), double(area.height()) / picture.height());
    fittedScale_ = fit;
    if (state.fitted()) {
        // Whole multiples keep every pixel sharp for study; anything else is rounded to whole
        // screen pixels and centred, black bars filling the rest.
        const double whole = std::round(fit);
        wholeMultiple_ = whole >= 1.0 && std::abs(fit - whole) < 1e-9;
        const int w = wholeMultiple_ ? picture.width() * int(whole)
                                     : std::max(1, int(std::lround(picture.width() * fit)));
        const int h = wholeMultiple_ ? picture.height() * int(whole)
                                     : std::max(1, int(std::lround(picture.height() * fit)));
        target_ = QRectF(area.left() + (area.width() - w) / 2, area.top() + (area.height() - h) / 2, w, h);
        scale_ = double(w) / picture.width();
        state_.centre = QPointF(picture.width() / 2.0, picture.height() / 2.0);
        return;
    }
    scale_ = state.scale;
    const double whole = std::round(scale_);
    wholeMultiple_ = whole >= 1.0 && std::abs(scale_ - whole) < 1e-9;
    // In the mirror the picture runs right to left, so the point at the middle is counted from
    // the picture's right edge when the picture is placed.
    const double width = picture.width();
    double cx = state.mirrored ? width - state.centre.x() : state.centre.x();
    double cy = state.centre.y();
    const double left = placeAxis(area.left(), area.width(), width, scale_, cx);
    const double top = placeAxis(area.top(), area.height(), picture.height(), scale_, cy);
    state_.centre = QPointF(state.mirrored ? width - cx : cx, cy);
    target_ = QRectF(left, top, picture.width() * scale_, picture.height() * scale_);
}

bool ViewMapping::sharpPixels() const { return wholeMultiple_ || scale_ >= 2.0; }

QPointF ViewMapping::toWidget(QPointF p) const
{
    if (isNull()) return {};
    const double x = state_.mirrored ? target_.right() - p.x() * scale_ : target_.left() + p.x() * scale_;
    return {x, target_.top() + p.y() * scale_};
}

QPointF ViewMapping::toPicture(QPointF w) const
{
    if (isNull()) return {};
    const double x = state_.mirrored ? (target_.right() - w.x()) / scale_ : (w.x() - target_.left()) / scale_;
    return {x, (w.y() - target_.top()) / scale_};
}

QRectF ViewMapping::visiblePicture() const
{
    if (isNull()) return {};
    const QRectF shown = target_.intersected(QRectF(area_));
    const QPointF a = toPicture(shown.topLeft());
    const QPointF b = toPicture(shown.bottomRight());
    return QRectF(a, b).normalized();
}

bool ViewMapping::cropped() const
{
    if (isNull()) return false;
    const QRectF visible = visiblePicture();
    constexpr double kSlack = 1e-6;
    return visible.width() < picture_.width() - kSlack || visible.height() < picture_.height() - kSlack;
}

ViewState ViewMapping::magnified(double factor, QPointF widgetPoint) const
{
    if (isNull() || !(factor > 0.0) || !std::isfinite(factor)) return state_;
    constexpr double kSlack = 1.0 + 1e-9;
    const double scale = std::min(scale_ * factor, kMaxScale);
    if (factor < 1.0 && scale <= fittedScale_ * kSlack) {
        // Down to the fitted size: the whole picture again; already there or smaller: no change.
        if (scale_ > fittedScale_ * kSlack) return {0.0, {}, state_.mirrored};
        return state_;
    }
    if (factor > 1.0 && scale <= scale_) return state_; // at the strongest magnification
    // The point under the pointer stays there: it lies (pointer − middle) ÷ scale from the
    // centre, leftwards in the mirror.
    const QPointF under = toPicture(widgetPoint);
    const double dx = (widgetPoint.x() - (area_.left() + area_.width() / 2.0)) / scale;
    const double dy = (widgetPoint.y() - (area_.top() + area_.height() / 2.0)) / scale;
    const QPointF centre(state_.mirrored ? under.x() + dx : under.x() - dx, under.y() - dy);
    return ViewMapping(picture_, area_, {scale, centre, state_.mirrored}).state();
}

ViewState ViewMapping::magnified(double factor) const
{
    return magnified(factor, QPointF(area_.left() + area_.width() / 2.0, area_.top() + area_.height() / 2.0));
}

ViewState ViewMapping::atScale(double scale) const
{
    if (!(scale > 0.0) || !std::isfinite(scale)) return state_;
    const ViewState asked{std::min(scale, kMaxScale), state_.centre, state_.mirrored};
    return isNull() ? asked : ViewMapping(picture_, area_, asked).state();
}

ViewState ViewMapping::pannedBy(QPointF delta) const
{
    if (isNull() || state_.fitted()) return state_;
    const double dx = delta.x() / scale_;
    const QPointF centre(state_.mirrored ? state_.centre.x() + dx : state_.centre.x() - dx,
                         state_.centre.y() - delta.y() / scale_);
    return ViewMapping(picture_, area_, {scale_, centre, state_.mirrored}).state();
}

QRectF ViewMapping::overview() const
{
    if (isNull() || state_.fitted() || !cropped()) return {};
    // A pixel of frame around it stays inside the sixth as well.
    constexpr int kFrame = 1;
    constexpr int kMargin = 6;
    const double boxWidth = area_.width() / 6 - 2 * kFrame;
    const double boxHeight = area_.height() / 6 - 2 * kFrame;
    if (boxWidth < 8 || boxHeight < 8) return {};
    const double k = std::min(boxWidth / picture_.width(), boxHeight / picture_.height());
    const int w = std::max(1, int(std::floor(picture_.width() * k)));
    const int h = std::max(1, int(std::floor(picture_.height() * k)));
    const int margin = std::min(kMargin, std::min(area_.width(), area_.height()) / 60);
    return QRectF(area_.right() + 1 - margin - kFrame - w, area_.bottom() + 1 - margin - kFrame - h, w, h);
}

QRectF ViewMapping::overviewFrame() const
{
    const QRectF box = overview();
    if (box.isEmpty()) return {};
    const QRectF visible = visiblePicture();
    const double kx = box.width() / picture_.width();
    const double ky = box.height() / picture_.height();
    const double left = state_.mirrored ? box.right() - visible.right() * kx : box.left() + visible.left() * kx;
    return QRectF(left, box.top() + visible.top() * ky, visible.width() * kx, visible.height() * ky);
}

} // namespace velmora::view
