/*
 * Works out what a drawing shows on a given frame: its opacity, its points and the text of its
 * measure. For the text, the points on that frame come first, then an angle or length is taken
 * from them and put in degrees, pixels or calibrated units. The functions keep no state, and
 * points are in picture coordinates, where y grows downwards.
 */
#include "drawings/drawing.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace velmora::drawings {
namespace {

struct KindRow {
    Kind kind;
    const char* name;
    int points;
};
// The names go into saved files, so renaming one makes its old drawings unreadable. The point
// count is exact when a file is decoded, except for freehand, where it is the least allowed.
constexpr KindRow kKindTable[] = {
    {Kind::Line, "line", 2},   {Kind::Arrow, "arrow", 2},       {Kind::Angle, "angle", 3},
    {Kind::Inclination, "inclination", 2}, {Kind::Circle, "circle", 2}, {Kind::Point, "point", 1},
    {Kind::FreeHand, "freehand", 2}, {Kind::Text, "text", 2},
};

const KindRow& rowOf(Kind kind)
{
    for (const KindRow& row : kKindTable)
        if (row.kind == kind) return row;
    return kKindTable[0];
}

double degrees(double radians) { return radians * 180.0 / std::numbers::pi; }

} // namespace

const char* kindName(Kind kind) { return rowOf(kind).name; }

std::optional<Kind> kindNamed(const QString& name)
{
    for (const KindRow& row : kKindTable)
        if (name == QLatin1String(row.name)) return row.kind;
    return std::nullopt;
}

int pointsOf(Kind kind) { return rowOf(kind).points; }

// A track overrides the lifetime: the drawing is fully opaque from the earliest to the latest of
// its own frame and the tracked ones, and gone outside them.
double opacityOn(const Drawing& drawing, int64_t n)
{
    if (drawing.tracked()) {
        const int64_t first = std::min(drawing.frame, drawing.track.begin()->first);
        const int64_t last = std::max(drawing.frame, drawing.track.rbegin()->first);
        return n >= first && n <= last ? 1.0 : 0.0;
    }
    switch (drawing.lifetime.span) {
    case Lifetime::Span::Clip:
        return 1.0;
    case Lifetime::Span::Frames: {
        const int64_t age = n - drawing.frame;
        // A count below 1 acts as 1. With 5 frames, ages 0 to 4 give 1.0, 0.8125, 0.625, 0.4375
        // and 0.25; the single-frame case is split off below, as it would divide by zero.
        const int frames = std::max(1, drawing.lifetime.frames);
        if (age < 0 || age >= frames) return 0.0;
        // Full on its own frame, fading to a quarter on its last.
        return frames == 1 ? 1.0 : 1.0 - 0.75 * double(age) / double(frames - 1);
    }
    case Lifetime::Span::Frame:
        break;
    }
    return n == drawing.frame ? 1.0 : 0.0;
}

// A tracked drawing yields one point, interpolated between the places around n and held at the
// first or last place outside the track. With x 100 on frame 10 and 200 on frame 20, frame 13
// gives t = 0.3 and x 130.
std::vector<QPointF> pointsOn(const Drawing& drawing, int64_t n)
{
    if (!drawing.tracked()) return drawing.points;
    const auto& track = drawing.track;
    auto after = track.lower_bound(n);
    if (after != track.end() && after->first == n) return {after->second.at};
    if (after == track.begin()) return {after->second.at};
    if (after == track.end()) return {std::prev(after)->second.at};
    const auto before = std::prev(after);
    const double t = double(n - before->first) / double(after->first - before->first);
    return {before->second.at + (after->second.at - before->second.at) * t};
}

// The least distance of one pixel also keeps unitsPerPixel from dividing by zero.
bool Calibration::valid() const
{
    return std::isfinite(length) && length > 0.0 && distance(a, b) >= 1.0
           && (unit == QLatin1String("cm") || unit == QLatin1String("m"));
}

// 50 cm over 200 pixels gives 0.25 cm per pixel; 0.0 stands for no valid calibration.
double Calibration::unitsPerPixel() const { return valid() ? length / distance(a, b) : 0.0; }

double distance(QPointF a, QPointF b) { return std::hypot(b.x() - a.x(), b.y() - a.y()); }

double signedAngle(QPointF a, QPointF vertex, QPointF c)
{
    // y runs down on the picture: turned up, so that anticlockwise on the screen is positive.
    const double from = std::atan2(-(a.y() - vertex.y()), a.x() - vertex.x());
    const double to = std::atan2(-(c.y() - vertex.y()), c.x() - vertex.x());
    // The difference can pass half a turn, so the loops bring it into (-180, 180]: from 170 to
    // -170 is -340, which becomes 20.
    double turn = degrees(to - from);
    while (turn > 180.0) turn -= 360.0;
    while (turn <= -180.0) turn += 360.0;
    return turn;
}

double innerAngle(QPointF a, QPointF vertex, QPointF c) { return std::abs(signedAngle(a, vertex, c)); }

// Absolute differences make the result 0 to 90 whichever end comes first; two equal points give 0.
double inclination(QPointF a, QPointF b)
{
    const double dx = std::abs(b.x() - a.x()), dy = std::abs(b.y() - a.y());
    return dx == 0.0 && dy == 0.0 ? 0.0 : degrees(std::atan2(dy, dx));
}

std::optional<double> angleOf(const Drawing& d, const std::vector<QPointF>& p)
{
    if (d.kind == Kind::Angle && p.size() >= 3)
        return d.signedAngle ? signedAngle(p[0], p[1], p[2]) : innerAngle(p[0], p[1], p[2]);
    if (d.kind == Kind::Inclination && p.size() >= 2) {
        const double toHorizontal = inclination(p[0], p[1]);
        return d.toVertical ? 90.0 - toHorizontal : toHorizontal;
    }
    return std::nullopt;
}

std::optional<double> lengthOf(const Drawing& d, const std::vector<QPointF>& p)
{
    switch (d.kind) {
    case Kind::Line:
    case Kind::Arrow:
    case Kind::Inclination:
    case Kind::Circle:
        if (p.size() >= 2) return distance(p[0], p[1]);
        break;
    case Kind::FreeHand: {
        double along = 0.0;
        for (size_t i = 1; i < p.size(); ++i) along += distance(p[i - 1], p[i]);
        return along;
    }
    default:
        break;
    }
    return std::nullopt;
}

// A calibrated 4.2 m reads "4.200 m", 42 m reads "42.00 m" and 420 m reads "420.0 m".
QString lengthText(double pixels, const Calibration& calibration)
{
    if (!calibration.valid()) return QStringLiteral("%1 px").arg(pixels, 0, 'f', 1);
    const double value = pixels * calibration.unitsPerPixel();
    // Three significant figures at least, as far as a picture pixel can tell.
    const int decimals = std::abs(value) >= 100 ? 1 : std::abs(value) >= 10 ? 2 : 3;
    return QStringLiteral("%1 %2").arg(value, 0, 'f', decimals).arg(calibration.unit);
}

QString angleText(double value) { return QStringLiteral("%1°").arg(value, 0, 'f', 1); }

QString measureText(const Drawing& d, int64_t n, const Calibration& calibration)
{
    const std::vector<QPointF> p = pointsOn(d, n);
    if (d.kind == Kind::Text) return d.text;
    // The angle is tried first, so an inclination shows its angle although lengthOf has a length
    // for it too.
    if (const auto angle = angleOf(d, p)) return angleText(*angle);
    if (const auto length = lengthOf(d, p)) {
        const QString text = lengthText(*length, calibration);
        return d.kind == Kind::Circle ? QStringLiteral("r %1").arg(text) : text;
    }
    return {};
}

} // namespace velmora::drawings
