#pragma once

#include <QPointF>
#include <QString>

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace velmora::drawings {

// What a drawing is, and how many points it has (points are picture pixels: x to the right, y
// down, of the picture as the clip displays it, before magnifying or mirroring).
enum class Kind {
    Line,        // 2 points
    Arrow,       // 2 points, the head at the second
    Angle,       // 3 points, the vertex second
    Inclination, // 2 points: the line's angle to the horizontal (or the vertical)
    Circle,      // 2 points: the centre and a point on the rim
    Point,       // 1 point; may follow a feature (a track)
    FreeHand,    // 2 or more points
    Text,        // 2 points: where the pointer points, and where the label stands
};
constexpr Kind kKinds[] = {Kind::Line, Kind::Arrow, Kind::Angle, Kind::Inclination,
                           Kind::Circle, Kind::Point, Kind::FreeHand, Kind::Text};
// The kind's name in files and exports ("line", "angle", …); the kind named, or nothing.
const char* kindName(Kind kind);
std::optional<Kind> kindNamed(const QString& name);
// The points a finished drawing of the kind has; FreeHand: the least (more are fine).
int pointsOf(Kind kind);

// How long a drawing is shown: on its own frame only, for a number of frames from it (fading
// out over them), or on the whole clip.
struct Lifetime {
    enum class Span { Frame, Frames, Clip };
    Span span = Span::Frame;
    int frames = 1; // with Frames: how many, its own included (2 … kMostFrames)
    static constexpr int kMostFrames = 100000;
    friend bool operator==(const Lifetime&, const Lifetime&) = default;
};

// A tracked point's place on one frame.
struct TrackPoint {
    QPointF at;
    bool byHand = false; // placed or corrected by the user (else found by the tracker)
    friend bool operator==(const TrackPoint&, const TrackPoint&) = default;
};

struct Drawing {
    uint64_t id = 0; // unique in its set; never reused while the set lives
    Kind kind = Kind::Line;
    int64_t frame = 0; // the frame it was drawn on
    double time = 0.0; // that frame's start, seconds from the clip's first frame
    std::vector<QPointF> points;
    QString text;             // Text: the label
    Lifetime lifetime;
    bool signedAngle = false; // Angle: from the first arm to the second, anticlockwise positive,
                              // in place of the inner angle
    bool toVertical = false;  // Inclination: to the vertical in place of the horizontal
    // Point: where it is on each frame it was tracked or placed on (its own frame included once
    // tracked). Shown on the frames from the first to the last, between them where they lie.
    std::map<int64_t, TrackPoint> track;

    bool tracked() const { return kind == Kind::Point && !track.empty(); }
    friend bool operator==(const Drawing&, const Drawing&) = default;
};

// How strongly a drawing shows on frame `n`: 0 not at all, 1 fully (a lifetime of some frames
// fades out over them).
double opacityOn(const Drawing& drawing, int64_t n);
// Where the drawing's points are on frame `n`: a tracked point where its track puts it (in a
// straight line between two tracked frames), anything else where it was drawn.
std::vector<QPointF> pointsOn(const Drawing& drawing, int64_t n);

// A known length drawn on the picture: lengths then read in its unit.
struct Calibration {
    QPointF a, b;           // the line over the thing of known length, picture pixels
    double length = 0.0;    // its length in `unit`
    QString unit;           // "cm" or "m"
    bool valid() const;
    // Units per picture pixel; 0 when not valid.
    double unitsPerPixel() const;
    friend bool operator==(const Calibration&, const Calibration&) = default;
};

// --- Measures, in picture pixels and degrees.
double distance(QPointF a, QPointF b);
// The inner angle at `vertex` between the arms to `a` and `c`: 0 … 180.
double innerAngle(QPointF a, QPointF vertex, QPointF c);
// From the arm to `a` round to the arm to `c`, anticlockwise as seen on the screen positive:
// −180 … 180.
double signedAngle(QPointF a, QPointF vertex, QPointF c);
// The line's angle to the horizontal, 0 … 90 (to the vertical: 90 minus it).
double inclination(QPointF a, QPointF b);
// The drawing's angle as it shows it (Angle, Inclination); nothing for other kinds.
std::optional<double> angleOf(const Drawing& drawing, const std::vector<QPointF>& points);
// The drawing's length in picture pixels (Line, Arrow, Inclination: its length; Circle: its
// radius; FreeHand: along the path); nothing for other kinds.
std::optional<double> lengthOf(const Drawing& drawing, const std::vector<QPointF>& points);

// A length for people: "12.3 cm", "1.84 m", or "57.0 px" before calibration.
QString lengthText(double pixels, const Calibration& calibration);
// "37.5°", to a tenth of a degree.
QString angleText(double degrees);
// What the drawing measures on frame `n`, as its label says it; empty for none.
QString measureText(const Drawing& drawing, int64_t n, const Calibration& calibration);

} // namespace velmora::drawings
