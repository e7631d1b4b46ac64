/*
 * Draws each kind of drawing with a QPainter, with its measure or text in a box beside it. Points
 * are picture pixels until the canvas places them; everything after that is laid out in the
 * painter's pixels, which is why text stays readable on a mirrored picture. paintOnPicture makes a
 * canvas for an image and hands over to paintDrawings, which picks the drawings of the frame and
 * their opacity and has paintDrawing paint them one by one. Arrow heads, arcs and crosses grow
 * with the canvas's line width, while the selection handles keep one size.
 */
#include "drawings/painting.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <numbers>

namespace velmora::drawings {
namespace {

const QColor kInk(255, 214, 0);     // the drawings' yellow, seen on most pictures
const QColor kOutline(0, 0, 0, 200); // a dark edge round it, seen on light ones
const QColor kTrail(0, 200, 255);    // a tracked point's path

// Degrees anticlockwise from the right, as QPainterPath::arcTo counts them. y is negated because
// it grows downwards here: the vector (0, -1), straight up, gives 90.
double angleOfVector(QPointF v) { return std::atan2(-v.y(), v.x()) * 180.0 / std::numbers::pi; }

// Strokes `path` in ink over a wider dark outline.
void stroke(QPainter& p, const QPainterPath& path, double width, const QColor& ink = kInk, Qt::PenStyle style = Qt::SolidLine)
{
    // Without this the path would be filled with whatever brush was set last, such as the label's
    // box colour.
    p.setBrush(Qt::NoBrush);
    // Two pixels wider than the ink, so one shows on each side. It stays solid under dashed ink,
    // which keeps the gaps visible.
    p.setPen(QPen(kOutline, width + 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(path);
    p.setPen(QPen(ink, width, style, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(path);
}

// A label on a dark box, its top left at `at` (kept inside the painter's device).
QRectF label(QPainter& p, QPointF at, const QString& text, double lineWidth, const QRectF& bounds)
{
    // Callers clear the text to get no label.
    if (text.isEmpty()) return {};
    QFont font = p.font();
    // A line width of 2 gives 13 pixels; a width of 1 would give 7 and is raised to 11.
    font.setPixelSize(std::max(11, int(std::lround(6.5 * lineWidth))));
    font.setBold(true);
    p.setFont(font);
    const QFontMetricsF metrics(font);
    const double pad = 3.0;
    QRectF box(at, QSizeF(metrics.horizontalAdvance(text) + 2 * pad, metrics.height() + 2 * pad));
    if (!bounds.isEmpty()) {
        // With bounds from 0 to 100, a box 30 wide at 90 moves to 70. For one 120 wide the upper
        // limit would be -20, below the lower one, which std::clamp does not allow; the inner max
        // raises it to 0, so the label's start stays in view.
        box.moveLeft(std::clamp(box.left(), bounds.left(), std::max(bounds.left(), bounds.right() - box.width())));
        box.moveTop(std::clamp(box.top(), bounds.top(), std::max(bounds.top(), bounds.bottom() - box.height())));
    }
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 170));
    p.drawRoundedRect(box, 3, 3);
    p.setPen(kInk);
    p.drawText(box.adjusted(pad, pad, -pad, -pad), Qt::AlignLeft | Qt::AlignVCenter, text);
    // The box after it was moved, which a text label's pointer needs to start from its edge.
    return box;
}

// Adds two barbs meeting at `to` as a new stretch of the path. From (0, 0) to (100, 0) with size
// 12 they start at (88, 6) and (88, -6).
void arrowHead(QPainterPath& path, QPointF from, QPointF to, double size)
{
    const QPointF d = to - from;
    const double len = std::hypot(d.x(), d.y());
    // Points that coincide give no direction, and the division below would fail.
    if (len < 1e-6) return;
    const QPointF u = d / len, n(-u.y(), u.x());
    path.moveTo(to - u * size + n * size * 0.5);
    path.lineTo(to);
    path.lineTo(to - u * size - n * size * 0.5);
}

} // namespace

void paintDrawing(QPainter& p, const Canvas& canvas, const Drawing& d, int64_t n, const Calibration& calibration,
                  const TimeLine& time, double opacity, bool selected)
{
    const std::vector<QPointF> at = pointsOn(d, n);
    std::vector<QPointF> w;
    w.reserve(at.size());
    for (const QPointF& point : at) w.push_back(canvas.place(point));
    // The cases below index w without checking. Leaving before save() keeps save and restore
    // paired.
    if (int(w.size()) < pointsOf(d.kind)) return;
    const double lw = canvas.lineWidth;
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setOpacity(opacity);
    QPainterPath path;
    QString text = measureText(d, n, calibration);
    // Offsets are written for a line width of 2 and scaled from there: at width 4 this one is 16
    // right and 8 down.
    QPointF labelAt = w.back() + QPointF(8, 4) * (lw / 2.0);
    switch (d.kind) {
    case Kind::Line:
    case Kind::Arrow:
        path.moveTo(w[0]);
        path.lineTo(w[1]);
        if (d.kind == Kind::Arrow) arrowHead(path, w[0], w[1], 6.0 * lw);
        stroke(p, path, lw);
        labelAt = (w[0] + w[1]) / 2 + QPointF(6, 6) * (lw / 2.0);
        break;
    case Kind::Angle: {
        path.moveTo(w[0]);
        path.lineTo(w[1]);
        path.lineTo(w[2]);
        // The arc of the angle measured, from the first arm to the second.
        const double from = angleOfVector(w[0] - w[1]);
        // Brought into (-180, 180] so that the arc takes the short way round: arms at 170 and -170
        // differ by -340, which becomes 20.
        double sweep = angleOfVector(w[2] - w[1]) - from;
        while (sweep > 180) sweep -= 360;
        while (sweep <= -180) sweep += 360;
        const double r = 12.0 * lw;
        // Moves to the arc's own start first, since arcTo would otherwise join the second arm's
        // end to it with a line.
        path.moveTo(w[1] + QPointF(std::cos(from * std::numbers::pi / 180) * r, -std::sin(from * std::numbers::pi / 180) * r));
        path.arcTo(QRectF(w[1] - QPointF(r, r), QSizeF(2 * r, 2 * r)), from, sweep);
        stroke(p, path, lw);
        labelAt = w[1] + QPointF(8, 8) * (lw / 2.0);
        break;
    }
    case Kind::Inclination: {
        path.moveTo(w[0]);
        path.lineTo(w[1]);
        stroke(p, path, lw);
        // The reference it is measured against, from the first point, as long as the line.
        const double len = std::hypot(w[1].x() - w[0].x(), w[1].y() - w[0].y());
        QPainterPath reference;
        reference.moveTo(w[0]);
        // The reference points to the side the line leans to, so the two are never more than 90
        // degrees apart. A line from (0, 0) to (-30, 40) is 50 long: its reference ends at (-50,
        // 0), or at (0, 50) when measured to the vertical.
        const QPointF dir = d.toVertical ? QPointF(0, w[1].y() >= w[0].y() ? 1 : -1) : QPointF(w[1].x() >= w[0].x() ? 1 : -1, 0);
        reference.lineTo(w[0] + dir * len);
        stroke(p, reference, std::max(1.0, lw / 2), kInk, Qt::DashLine);
        labelAt = w[0] + QPointF(8, 8) * (lw / 2.0);
        break;
    }
    case Kind::Circle: {
        const double r = std::hypot(w[1].x() - w[0].x(), w[1].y() - w[0].y());
        path.addEllipse(w[0], r, r);
        path.moveTo(w[0] - QPointF(2 * lw, 0));
        path.lineTo(w[0] + QPointF(2 * lw, 0));
        path.moveTo(w[0] - QPointF(0, 2 * lw));
        path.lineTo(w[0] + QPointF(0, 2 * lw));
        stroke(p, path, lw);
        // Down and right at 45 degrees the rim lies about 0.707 r along each axis, so 0.72 starts
        // the label just outside it.
        labelAt = w[0] + QPointF(r * 0.72, r * 0.72);
        break;
    }
    case Kind::Point: {
        if (d.tracked()) {
            QPainterPath trail;
            bool first = true;
            // The whole track is drawn, places after this frame included.
            for (const auto& [frame, place] : d.track) {
                const QPointF q = canvas.place(place.at);
                if (first) trail.moveTo(q); else trail.lineTo(q);
                first = false;
            }
            stroke(p, trail, std::max(1.0, lw / 2), kTrail);
            // The speed here, where the track has this frame.
            text.clear();
            // The speed depends on neighbouring places, so the motion of the whole track is worked
            // out. A frame without a place on the track leaves the text empty, and no label is
            // drawn.
            for (const Motion& m : motionOf(d, time)) {
                if (m.frame != n) continue;
                const double k = calibration.valid() ? calibration.unitsPerPixel() : 1.0;
                text = QStringLiteral("%1 %2/s").arg(m.speed * k, 0, 'f', calibration.valid() ? 2 : 0)
                           .arg(calibration.valid() ? calibration.unit : QStringLiteral("px"));
            }
        }
        const double s = 4.0 * lw;
        path.moveTo(w[0] + QPointF(-s, -s));
        path.lineTo(w[0] + QPointF(s, s));
        path.moveTo(w[0] + QPointF(-s, s));
        path.lineTo(w[0] + QPointF(s, -s));
        stroke(p, path, lw);
        labelAt = w[0] + QPointF(s + 3, s + 3);
        break;
    }
    case Kind::FreeHand:
        path.moveTo(w[0]);
        for (size_t i = 1; i < w.size(); ++i) path.lineTo(w[i]);
        stroke(p, path, lw);
        text.clear(); // a sketch, not a measure
        break;
    case Kind::Text: {
        // Painted before its pointer, which needs the final box. The single space gives an empty
        // label a box too, where label() would return none.
        const QRectF box = label(p, w[1], d.text.isEmpty() ? QStringLiteral(" ") : d.text, lw, canvas.bounds);
        // The pointer runs from the nearer side of the label to the point it names.
        const QPointF from(std::clamp(w[0].x(), box.left(), box.right()), std::clamp(w[0].y(), box.top(), box.bottom()));
        // When the point lies inside the box, `from` is the point itself and arrowHead adds
        // nothing.
        path.moveTo(from);
        path.lineTo(w[0]);
        arrowHead(path, from, w[0], 5.0 * lw);
        stroke(p, path, std::max(1.0, lw * 0.75));
        text.clear();
        break;
    }
    }
    // Comes after the strokes, so the label lies over the drawing's lines.
    label(p, labelAt, text, lw, canvas.bounds);
    if (selected) {
        // Handles stay opaque on a drawing that is fading, so its points can still be seen.
        p.setOpacity(1.0);
        p.setPen(QPen(Qt::black, 1));
        p.setBrush(Qt::white);
        for (const QPointF& q : w) p.drawRect(QRectF(q - QPointF(3.5, 3.5), QSizeF(7, 7)));
    }
    // Also undoes the font, pen and brush that label() and stroke() set.
    p.restore();
}

void paintDrawings(QPainter& painter, const Canvas& canvas, const DrawingSet::Contents& contents, int64_t n,
                   const TimeLine& time, uint64_t selected)
{
    // An id of 0 means no selection, so it never matches a drawing.
    for (const Drawing* d : DrawingSet::shownOn(contents, n))
        paintDrawing(painter, canvas, *d, n, contents.calibration, time, opacityOn(*d, n), selected != 0 && d->id == selected);
}

void paintOnPicture(QImage& picture, const DrawingSet::Contents& contents, int64_t n, const TimeLine& time, bool mirrored)
{
    // Leaves the picture untouched when there is nothing to paint.
    if (picture.isNull() || DrawingSet::shownOn(contents, n).empty()) return;
    const double width = picture.width();
    // Mirroring swaps sides by x alone: on a picture 1920 wide, x = 100 lands on 1820. Lines are
    // the shorter side over 360, at least 2: 3 pixels at 1920 x 1080, and 2 at 640 x 480.
    const Canvas canvas{[mirrored, width](QPointF q) { return mirrored ? QPointF(width - q.x(), q.y()) : q; },
                        std::max(2.0, std::min(picture.width(), picture.height()) / 360.0), QRectF(picture.rect())};
    QPainter painter(&picture);
    paintDrawings(painter, canvas, contents, n, time);
}

} // namespace velmora::drawings
