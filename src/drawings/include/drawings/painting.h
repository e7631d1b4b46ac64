#pragma once

#include "drawings/drawing_set.h"
#include "drawings/measurements.h"

#include <QPointF>
#include <QRectF>

#include <functional>

class QImage;
class QPainter;

namespace velmora::drawings {

// How drawings are painted onto something: where a picture pixel lands, and how thick lines are.
struct Canvas {
    std::function<QPointF(QPointF picturePoint)> place; // picture pixels to the painter's
    double lineWidth = 2.0; // in the painter's pixels
    QRectF bounds;          // labels are kept inside it (the painter's pixels); empty: anywhere
};

// Paints the drawings shown on frame `n` (faded as their lifetimes say), each with what it
// measures beside it; `selected` gets its handles.
void paintDrawings(QPainter& painter, const Canvas& canvas, const DrawingSet::Contents& contents, int64_t n,
                   const TimeLine& time, uint64_t selected = 0);
// Paints the drawings of frame `n` onto a picture of it as the clip displays it, mirrored where
// `mirrored` says (the drawings' points are of the picture before mirroring; their labels stay
// readable), lines as thick as the picture's size asks. Reentrant: an export paints on its thread.
void paintOnPicture(QImage& picture, const DrawingSet::Contents& contents, int64_t n, const TimeLine& time,
                    bool mirrored);
// Paints one drawing with these points (in the painter's pixels) at this opacity.
void paintDrawing(QPainter& painter, const Canvas& canvas, const Drawing& drawing, int64_t n,
                  const Calibration& calibration, const TimeLine& time, double opacity, bool selected);

} // namespace velmora::drawings
