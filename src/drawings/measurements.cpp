/*
 * Turns drawings into numbers: the places of a tracked point become speeds and accelerations by
 * differences over time, and a whole set becomes CSV text. The CSV takes its rows for tracked
 * drawings from the motion results, and for the others from their length and angle on their own
 * frame. Motion is reckoned in picture pixels and scaled to the calibration's unit only as a cell
 * is written, so a caller of motionOf scales for itself.
 */
#include "drawings/measurements.h"

#include <QString>

#include <cmath>

namespace velmora::drawings {
namespace {

double length(QPointF v) { return std::hypot(v.x(), v.y()); }

// Inner quotes are doubled before the outer pair is added, or the outer pair would be doubled too:
// 5" left, then right becomes "5"" left, then right".
QByteArray quoted(const QString& text)
{
    QByteArray bytes = text.toUtf8();
    if (!bytes.contains(',') && !bytes.contains('"') && !bytes.contains('\n') && !bytes.contains('\r')) return bytes;
    bytes.replace("\"", "\"\"");
    return '"' + bytes + '"';
}

// Fixed notation with a point whatever the locale, so no decimal comma can split a cell.
QByteArray value(double v, int decimals) { return QByteArray::number(v, 'f', decimals); }

} // namespace

std::vector<Motion> motionOf(const Drawing& point, const TimeLine& time)
{
    std::vector<Motion> motion;
    for (const auto& [n, place] : point.track)
        motion.push_back({n, time.frameStart(n) * time.realPerClipSecond, place.at, 0.0, 0.0});
    const size_t count = motion.size();
    if (count < 2) return motion;
    // Velocity between neighbours, then its change.
    std::vector<QPointF> velocity(count);
    // Two stamps that are equal or run backwards give a zero slope, not a division by zero.
    auto slope = [](QPointF a, QPointF b, double ta, double tb) { return tb > ta ? (b - a) / (tb - ta) : QPointF(); };
    // At x = 0, 10, 30 on seconds 0, 1, 2 the velocities are 10, 15 and 20, and the accelerations
    // below are 5 throughout.
    for (size_t i = 0; i < count; ++i) {
        const size_t a = i == 0 ? 0 : i - 1, b = i + 1 == count ? i : i + 1;
        velocity[i] = slope(motion[a].at, motion[b].at, motion[a].time, motion[b].time);
        motion[i].speed = length(velocity[i]);
    }
    // A second pass, since each step needs the velocity after it. Velocities are subtracted as
    // vectors, so turning at constant speed still counts as acceleration.
    for (size_t i = 0; i < count; ++i) {
        const size_t a = i == 0 ? 0 : i - 1, b = i + 1 == count ? i : i + 1;
        motion[i].acceleration = length(slope(velocity[a], velocity[b], motion[a].time, motion[b].time));
    }
    return motion;
}

QByteArray measurementsCsv(const DrawingSet::Contents& contents, const TimeLine& time)
{
    const Calibration& calibration = contents.calibration;
    const double k = calibration.valid() ? calibration.unitsPerPixel() : 1.0;
    const QByteArray unit = calibration.valid() ? calibration.unit.toUtf8() : QByteArray("px");
    QByteArray csv = "drawing,kind,frame,time_s,real_time_s,x,y,length,angle_deg,speed,acceleration,unit,text\n";
    int number = 0;
    for (const Drawing& d : contents.drawings) {
        // Counted before the skip below, so a drawing without points leaves a gap in the numbers.
        ++number;
        auto row = [&](int64_t frame, QPointF at, const QByteArray& lengthCell, const QByteArray& angleCell,
                       const QByteArray& speedCell, const QByteArray& accelerationCell) {
            const double clipTime = time.frameStart(frame);
            csv += QByteArray::number(number) + ',' + kindName(d.kind) + ',' + QByteArray::number(frame) + ','
                   + value(clipTime, 6) + ',' + value(clipTime * time.realPerClipSecond, 6) + ',' + value(at.x() * k, 4)
                   + ',' + value(at.y() * k, 4) + ',' + lengthCell + ',' + angleCell + ',' + speedCell + ','
                   + accelerationCell + ',' + unit + ',' + (d.kind == Kind::Text ? quoted(d.text) : QByteArray()) + '\n';
        };
        if (d.tracked()) {
            for (const Motion& m : motionOf(d, time))
                row(m.frame, m.at, {}, {}, value(m.speed * k, 4), value(m.acceleration * k, 4));
            continue;
        }
        if (d.points.empty()) continue;
        const QPointF at = d.kind == Kind::Angle ? d.points[1] : d.points[0];
        const auto len = lengthOf(d, d.points);
        const auto angle = angleOf(d, d.points);
        // A measure the drawing lacks leaves its cell empty, not 0. The angle is not scaled by k,
        // as degrees do not depend on the unit.
        row(d.frame, at, len ? value(*len * k, 4) : QByteArray(), angle ? value(*angle, 2) : QByteArray(), {}, {});
    }
    return csv;
}

} // namespace velmora::drawings
