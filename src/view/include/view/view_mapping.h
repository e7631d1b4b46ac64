#pragma once

#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QSize>

namespace velmora::view {

// How one view shows its picture: magnified or whole, where, and whether mirrored. Owned by the
// view; a value, so that it can be kept and put back (across loads, in a compare set-up).
struct ViewState {
    // Screen pixels per picture pixel; 0 shows the whole picture fitted to the view.
    double scale = 0.0;
    // The picture point (in picture pixels) shown at the middle of the view while magnified,
    // mirrored or not; ignored while fitted. A point off the picture is pulled back so that the
    // picture never leaves the view.
    QPointF centre;
    // Left and right swapped, as in a mirror.
    bool mirrored = false;

    bool fitted() const { return !(scale > 0.0); }
    friend bool operator==(const ViewState&, const ViewState&) = default;
};

// Widget coordinates to picture pixels and back, for one picture in one area under one state.
// Painting, hit-testing, drawings, saving and the overview all go through it, so that zoom and
// mirror never disagree. A pure value: cheap to make, safe on any thread.
class ViewMapping {
public:
    // The strongest magnification: a picture pixel 64 screen pixels wide.
    static constexpr double kMaxScale = 64.0;

    ViewMapping() = default;
    // `picture`: the picture's size in its pixels (as the clip displays it); `area`: the part of
    // the widget the picture may take.
    ViewMapping(QSize picture, QRect area, const ViewState& state);

    bool isNull() const { return picture_.isEmpty() || area_.isEmpty(); }
    QSize pictureSize() const { return picture_; }
    QRect area() const { return area_; }
    // Screen pixels per picture pixel.
    double scale() const { return scale_; }
    // Where the whole picture lies in widget coordinates (larger than the area while magnified).
    // Fitted, it is whole pixels, centred, as the picture is painted.
    QRectF target() const { return target_; }
    // The state as it stands once pulled inside the picture (the centre actually shown).
    const ViewState& state() const { return state_; }
    bool mirrored() const { return state_.mirrored; }
    // Whether every picture pixel covers a whole number of screen pixels in both directions, so
    // that the picture can be drawn sharp without resampling.
    bool wholeMultiple() const { return wholeMultiple_; }
    // Whether picture pixels are drawn as sharp squares (whole multiples, and from 200 % up).
    bool sharpPixels() const;

    // Screen pixels per picture pixel when fitted (the picture touching the area on one axis).
    double fittedScale() const { return fittedScale_; }

    QPointF toWidget(QPointF picturePoint) const;
    QPointF toPicture(QPointF widgetPoint) const;
    // The part of the picture inside the area, in picture pixels.
    QRectF visiblePicture() const;
    // Whether the area shows less than the whole picture.
    bool cropped() const;

    // --- The states the view's commands lead to; each comes back pulled inside the picture.

    // Magnified `factor` times, the picture point under `widgetPoint` staying under it where the
    // picture allows; up to kMaxScale. Coming down to the fitted size (or below it) from a larger
    // one shows the whole picture fitted; below that it gets no smaller.
    ViewState magnified(double factor, QPointF widgetPoint) const;
    // Magnified `factor` times about the middle of the area.
    ViewState magnified(double factor) const;
    // At `scale` screen pixels per picture pixel, about the picture point now in the middle.
    ViewState atScale(double scale) const;
    // Moved with the pointer by `delta` widget pixels; the fitted picture does not move.
    ViewState pannedBy(QPointF delta) const;

    // The overview of a magnified picture: a small whole picture in the area's lower right corner,
    // at most a sixth of the area's width and height; empty when the whole picture is in view.
    QRectF overview() const;
    // Where the visible part lies in the overview, mirrored as the picture is.
    QRectF overviewFrame() const;

private:
    QSize picture_;
    QRect area_;
    ViewState state_;
    double scale_ = 0.0;
    double fittedScale_ = 0.0;
    QRectF target_;
    bool wholeMultiple_ = false;
};

} // namespace velmora::view
