#pragma once

#include <QString>

#include <sys/types.h>

namespace playback_bench {

// One player's figures for one rate.
struct Result {
    bool ok = false;
    QString error;
    double cpuSeconds = 0;      // the player process, from its start to the end of playing
    double xServerCpu = 0;      // the X server while the player played (drawing), when known
    double peakMiB = 0;         // the player process's peak resident memory
    long long dropped = -1;     // frames the player says it skipped (its own count)
    long long painted = -1;     // distinct pictures put on screen (Velmora only)
    long long unpainted = -1;   // clip frames passed over without reaching the screen (Velmora only)
    double driftMs = 0;         // clip time moved minus rate × wall time
    double wallSeconds = 0;
    // Two clips compared: the pairs painted whose frames do not belong to one time (-1: one clip).
    long long offPairs = -1;
};

struct Run {
    QString clip;
    double rate = 1.0;
    double seconds = 20.0;
    pid_t xServer = 0; // 0 when unknown
    // Looking closer while playing: magnified four times about the middle and deinterlaced
    // (every frame through bwdif). mpv: --video-zoom=2 (log2) and --vf=bwdif=deint=all.
    bool look = false;
    // Two clips compared side by side, in step: the second's path; empty for one clip alone.
    QString second;
};

// Processor time (user + system) of a live process so far, in seconds.
double processCpuSeconds(pid_t pid);
// Peak resident memory of a live process, in MiB.
double processPeakMiB(pid_t pid);

// Velmora: this program run again as a child that shows the media control and plays.
Result measureVelmora(const Run& run, const QString& self);
// The body of that child; prints one result line on standard output.
int playInThisProcess(const Run& run);
// mpv drawing with --vo=x11 to the same X server, watched through its IPC socket.
Result measureMpv(const Run& run);

// Clip time moved from `last` to `now` on a clip of `length` seconds played in a loop: only a
// big step back is a new pass; a small one is the clock's own jitter and counts as it is.
inline double wrapAwareStep(double last, double now, double length)
{
    return now < last - length / 2 ? now + length - last : now - last;
}

QString resultLine(const Result& r);
Result parseResultLine(const QString& line);

} // namespace playback_bench
