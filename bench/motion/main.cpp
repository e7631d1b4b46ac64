// The pictures of a stretch of motion at 1080p: the time from the export's start to the file on
// disk and the export's peak memory, each measurement in a child process of its own, beside the
// floor (reading the same 300 frames with a reader alone).
//
//   velmora_bench_motion [--frames N] [--width W --height H]
#include "clipmaker.h"
#include "control/motion_pictures.h"
#include "media/clip_reader.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QString>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// One row of the report: the name printed and the work timed. The run function is called only in
// the forked child, so what it allocates or leaves open ends with that process and cannot raise
// the next row's peak.
struct Measurement {
    const char* name;
    // Runs in the child, with an application object; returns false where the work failed.
    std::function<bool(const QString& clip, const QString& out, int64_t frames)> run;
};

// Forks, runs `m` in the child and reports its time and the child's peak resident memory.
void measure(const Measurement& m, const QString& clip, int64_t frames, int argc, char** argv)
{
    // Carries one line of figures from child to parent. The parent closes its own write end after
    // the fork, so a child that dies early gives end of file instead of a read that never returns.
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return;
    // Empties the buffer before the fork; otherwise the child would inherit a copy of any pending
    // text and could print it a second time.
    std::fflush(stdout);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(pipeFds[0]);
        // Qt picks its platform plugin while the application object is built, so this has to come
        // first.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QApplication app(argc, argv);
        const QString out = QDir::temp().filePath(QString("velmora-bench-motion-%1.png").arg(::getpid()));
        // The clock starts once the application object exists, so Qt's start-up is not in the
        // time, though it does count towards the child's peak memory.
        const auto t0 = Clock::now();
        const bool ok = m.run(clip, out, frames);
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        // Stays 0 for the run that only reads and writes no file; the parent turns that into
        // "read" instead of "written".
        const long long bytes = QFileInfo(out).size();
        QFile::remove(out);
        char line[128];
        const int n = std::snprintf(line, sizeof line, "%d %.1f %lld\n", ok ? 1 : 0, ms, bytes);
        (void)!::write(pipeFds[1], line, size_t(n));
        // Ends the child here without destructors or exit handlers, so it never goes on into the
        // parent's loop over the measurements.
        std::_Exit(0);
    }
    ::close(pipeFds[1]);
    char buffer[128] = {};
    // One read is enough: the child sends its short line in a single write, and the last byte of
    // the zeroed buffer is left as the terminator.
    const ssize_t got = ::read(pipeFds[0], buffer, sizeof buffer - 1);
    ::close(pipeFds[0]);
    int status = 0;
    // Filled by wait4 for this one child, where RUSAGE_CHILDREN would give the largest peak of all
    // children so far. Linux counts ru_maxrss in KiB, hence the division by 1024.
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    // These values stand when the child died before writing, so the row reads FAILED with a time
    // of -1.
    int ok = 0;
    double ms = -1;
    long long bytes = 0;
    if (got > 0) std::sscanf(buffer, "%d %lf %lld", &ok, &ms, &bytes);
    std::printf("  %-52s %8.0f ms   peak %5ld MiB   %s\n", m.name, ms, usage.ru_maxrss / 1024,
                ok ? (bytes > 0 ? "written" : "read") : "FAILED");
}

velmora::frames::MotionRange rangeOf(const QString& clip, int64_t frames)
{
    velmora::frames::MotionRange range;
    range.clipPath = clip;
    range.first = 0;
    // The last frame is inclusive: 300 frames give the range 0 to 299.
    range.last = frames - 1;
    return range;
}

} // namespace

int main(int argc, char** argv)
{
    int64_t frames = 300;
    int width = 1920, height = 1080;
    // Stopping one short of the end keeps argv[i + 1] valid; an option given last without a value
    // is ignored.
    for (int i = 1; i + 1 < argc; ++i) {
        const std::string a = argv[i];
        // At least two frames are used, so 0, 1 or text that is not a number all become 2.
        if (a == "--frames") frames = std::max(2, std::atoi(argv[i + 1]));
        if (a == "--width") width = std::atoi(argv[i + 1]);
        if (a == "--height") height = std::atoi(argv[i + 1]);
    }
    velmora::testclips::ClipSpec recipe;
    recipe.format = "mp4-h264";
    recipe.width = width;
    recipe.height = height;
    recipe.rateNum = 30;
    recipe.keyInterval = 30;
    recipe.bFrames = 2;
    recipe.frames = int(frames);
    recipe.demo = true; // a ball and a walker move over a still scene
    std::printf("Making or finding the clip (%d x %d, 30 fps, %s, key frames every 30, %lld frames)...\n", width, height,
                velmora::testclips::videoCodecName(recipe.format).c_str(), static_cast<long long>(frames));
    std::fflush(stdout);
    // The clip is made or found before any measurement starts, so encoding it is in no row's time.
    const QString clip = QString::fromStdString(velmora::testclips::fixtureClip(recipe));

    using velmora::frames::SheetOptions;
    using velmora::frames::StroboscopeOptions;
    const Measurement measurements[] = {
        {"reading every frame alone, as an export reads",
         [](const QString& path, const QString&, int64_t n) {
             // The export's reader: a cache of a few frames, read forwards.
             velmora::media::ClipReader::Options options;
             // Eight 1080p pictures at 4 bytes a pixel take 66,355,200 bytes, just under 64 MiB
             // (67,108,864), so the 64 MiB floor decides here.
             options.cacheBudgetBytes = std::max<size_t>(size_t{64} << 20, size_t{8} * 1920 * 1080 * 4);
             const auto reader = velmora::media::ClipReader::open(path.toStdString(), options);
             reader->hintDirection(+1);
             for (int64_t f = 0; f < n; ++f)
                 if (!reader->picture(f)) return false;
             return true;
         }},
        {"motion picture, every 30th, median of 31 frames",
         [](const QString& path, const QString& out, int64_t n) {
             return velmora::frames::exportMotionPicture(nullptr, rangeOf(path, n), StroboscopeOptions{30, 100, true}, out);
         }},
        {"motion picture, every 10th, median of 31 frames",
         [](const QString& path, const QString& out, int64_t n) {
             return velmora::frames::exportMotionPicture(nullptr, rangeOf(path, n), StroboscopeOptions{10, 100, true}, out);
         }},
        {"motion picture, every frame, median of 31 frames",
         [](const QString& path, const QString& out, int64_t n) {
             return velmora::frames::exportMotionPicture(nullptr, rangeOf(path, n), StroboscopeOptions{1, 60, true}, out);
         }},
        {"motion picture, every 10th, first frame as background",
         [](const QString& path, const QString& out, int64_t n) {
             return velmora::frames::exportMotionPicture(nullptr, rangeOf(path, n), StroboscopeOptions{10, 100, false}, out);
         }},
        {"sequence sheet, 4 x 5 frames spread over the range",
         [](const QString& path, const QString& out, int64_t n) {
             SheetOptions o;
             o.rows = 4;
             o.columns = 5;
             return velmora::frames::exportSequenceSheet(nullptr, rangeOf(path, n), o, out);
         }},
    };
    std::printf("%lld frames of %d x %d, from the export's start to the picture on disk (one process each; the\n"
                "frame budget of this machine is %zu MiB)\n",
                static_cast<long long>(frames), width, height, velmora::media::ClipReader::defaultCacheBudget() >> 20);
    // One at a time: measure waits for its child to end before it returns, so the rows do not
    // compete for the processor.
    for (const Measurement& m : measurements) measure(m, clip, frames, argc, argv);
    std::printf("\nGoal: a motion picture of 300 frames of 1080p within 10 s on a 2-core machine, its memory within\n"
                "the frame budget. The median background decodes the range twice (its samples, then the copies).\n");
    return 0;
}
