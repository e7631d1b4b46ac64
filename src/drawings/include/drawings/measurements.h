#pragma once

#include "drawings/drawing_set.h"

#include <QByteArray>

#include <functional>
#include <vector>

namespace velmora::drawings {

// The clip's time line, as measurements read it.
struct TimeLine {
    // Frame n's exact start in seconds from the first frame (the clip's own stamps).
    std::function<double(int64_t n)> frameStart;
    // Real seconds per second of the clip: the clip's rate over the rate it was filmed at where
    // that is known (slow motion), else 1.
    double realPerClipSecond = 1.0;
};

// A tracked point on each frame it was found or placed on: where, and how fast it moves there
// (central differences over the frames beside it; one-sided at the ends), in picture pixels and
// real seconds.
struct Motion {
    int64_t frame = 0;
    double time = 0.0;     // real seconds from the first frame
    QPointF at;
    double speed = 0.0;        // pixels per second
    double acceleration = 0.0; // pixels per second², the size of the change of velocity
};
std::vector<Motion> motionOf(const Drawing& point, const TimeLine& time);

// Every measurement, one row per drawing and frame, with a header row:
//   drawing,kind,frame,time_s,real_time_s,x,y,length,angle_deg,speed,acceleration,unit,text
// x, y (of the drawing's first point, an angle's vertex, a circle's centre; x to the right, y
// down from the picture's top left), length, speed (per second) and acceleration (per second²)
// are in `unit`: the calibration's (cm, m) or px. Text is quoted as CSV quotes it.
QByteArray measurementsCsv(const DrawingSet::Contents& contents, const TimeLine& time);

} // namespace velmora::drawings
