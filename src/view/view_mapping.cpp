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
    double cx = state.centre.x(), cy = state.centre.y();
    const double left = placeAxis(area.left(), area.width(), picture.width(), scale_, cx);
    const double top = placeAxis(area.top(), area.height(), picture.height(), scale_, cy);
    state_.centre = QPointF(cx, cy);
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

} // namespace velmora::view
