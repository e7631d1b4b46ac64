// Backward play against forward play: frames shown per second, frames dropped, processor time and
// peak memory while playing a 1920 × 1080 H.264 clip in a loop, for Velmora's engine and for mpv
// (libmpv, --vo=null --ao=null, --play-direction=backward), side by side in one run.
//
//   velmora_bench_reverse [--seconds S] [--groups 30,250] [--fps 25,30]
//
// Each measurement runs in a child process of its own, so that its processor time and peak
// memory are its alone. Reports only; never fails on slow figures.
#include "clipmaker.h"
#include "media/player.h"

#include <mpv/client.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kClipRate = 30;
constexpr int kClipFrames = 600; // 20 s
constexpr double kSettleSeconds = 1.0; // starting up is not playing

struct Figures {
    bool ok = false;
    std::string error;
    long long shown = 0;   // distinct pictures shown while measured
    long long dropped = 0; // the player's own count while measured
    double wall = 0;
};

// The group is the number of frames from one key frame to the next. Decoding a frame inside it has
// to begin at a key frame, so long groups make backward play harder: the last frame of a group of
// 250 has 249 before it.
velmora::testclips::ClipSpec clipWithGroups(int group)
{
    velmora::testclips::ClipSpec recipe;
    recipe.format = "mp4-h264";
    recipe.width = 1920;
    recipe.height = 1080;
    recipe.rateNum = kClipRate;
    recipe.frames = kClipFrames;
    recipe.keyInterval = group;
    recipe.demo = true; // something that moves, as a real clip does
    return recipe;
}

double secondsSince(Clock::time_point t)
{
    return std::chrono::duration<double>(Clock::now() - t).count();
}

// ----- the two players, each in its own child process -----

Figures playVelmora(const std::string& clip, int direction, double fps, double seconds)
{
    std::mutex lock;
    std::condition_variable woken;
    // The mutex and the condition variable are declared before the player so that they outlive it,
    // as its callback uses woken.
    velmora::media::Player player([&] { woken.notify_all(); });
    // Checks a fresh snapshot, then sleeps until the callback wakes it. The callback notifies
    // without taking the lock, so a wake-up can fall between the check and the wait; the 20 ms
    // limit on each wait bounds that delay. Gives false once limit seconds have passed.
    auto waitFor = [&](auto done, double limit) {
        const auto start = Clock::now();
        std::unique_lock held(lock);
        while (!done(player.snapshot())) {
            if (secondsSince(start) > limit) return false;
            woken.wait_for(held, std::chrono::milliseconds(20));
        }
        return true;
    };
    Figures f;
    player.open(clip);
    if (!waitFor([](const velmora::media::PlayerSnapshot& s) { return !s.opening; }, 600)
        || player.snapshot().state == velmora::media::PlayState::NotReady) {
        f.error = "did not open: " + player.snapshot().error;
        return f;
    }
    player.setPlayCount(0);
    // The rate is relative to the clip's own 30 fps, so 25 fps asks for about 0.833.
    player.setRate(fps / kClipRate);
    player.play(direction);
    std::this_thread::sleep_for(std::chrono::duration<double>(kSettleSeconds));
    // The counters already include the settling time, so the figures are the difference of two
    // snapshots. The wall time comes from the clock, since a sleep can last longer than asked.
    const auto before = player.snapshot();
    const auto start = Clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    const auto after = player.snapshot();
    f.wall = secondsSince(start);
    f.shown = static_cast<long long>(after.shownFrames - before.shownFrames);
    f.dropped = static_cast<long long>(after.droppedFrames - before.droppedFrames);
    f.ok = true;
    return f;
}

Figures playMpv(const std::string& clip, int direction, double fps, double seconds)
{
    Figures f;
    mpv_handle* mpv = mpv_create();
    if (!mpv) {
        f.error = "mpv_create failed";
        return f;
    }
    const std::string speed = std::to_string(fps / kClipRate);
    // These are set before mpv_initialize because some options cannot be changed after it. The
    // first pair spells out its type so that the compiler can deduce the element type of the whole
    // list.
    for (auto [name, value] : {std::pair<const char*, const char*>{"vo", "null"}, {"ao", "null"}, {"audio", "no"},
                               {"hwdec", "no"}, {"terminal", "no"}, {"load-scripts", "no"}, {"loop-file", "inf"},
                               {"play-direction", direction < 0 ? "backward" : "forward"},
                               {"speed", speed.c_str()}}) {
        mpv_set_option_string(mpv, name, value);
    }
    if (mpv_initialize(mpv) < 0) {
        f.error = "mpv_initialize failed";
        mpv_terminate_destroy(mpv);
        return f;
    }
    // Each picture mpv shows moves its time position: the distinct positions are the pictures.
    mpv_observe_property(mpv, 1, "time-pos", MPV_FORMAT_DOUBLE);
    const char* command[] = {"loadfile", clip.c_str(), nullptr};
    mpv_command(mpv, command);
    // Reads mpv's events for forSeconds and adds one to changes at each new position. last starts
    // at -1, so the first position counts: 1.000, 1.000, 1.033 adds 2. Each wait lasts 0.05 s at
    // most, so the loop can end even when no events come.
    auto count = [&](double forSeconds, long long& changes) {
        const auto start = Clock::now();
        double last = -1;
        while (secondsSince(start) < forSeconds) {
            mpv_event* e = mpv_wait_event(mpv, 0.05);
            if (e->event_id == MPV_EVENT_PROPERTY_CHANGE) {
                auto* p = static_cast<mpv_event_property*>(e->data);
                // While time-pos is unavailable the event has MPV_FORMAT_NONE and no value to
                // read.
                if (p->format == MPV_FORMAT_DOUBLE) {
                    const double now = *static_cast<double*>(p->data);
                    if (now != last) ++changes;
                    last = now;
                }
            }
        }
    };
    auto drops = [&] {
        // The zeros stand when mpv cannot give a property.
        int64_t a = 0, b = 0;
        mpv_get_property(mpv, "frame-drop-count", MPV_FORMAT_INT64, &a);
        mpv_get_property(mpv, "decoder-frame-drop-count", MPV_FORMAT_INT64, &b);
        return static_cast<long long>(a + b);
    };
    long long ignored = 0;
    // Besides letting play settle, this takes start-up events off the queue, so their positions
    // are not counted as shown.
    count(kSettleSeconds, ignored);
    const long long dropsBefore = drops();
    const auto start = Clock::now();
    count(seconds, f.shown);
    f.wall = secondsSince(start);
    f.dropped = drops() - dropsBefore;
    f.ok = f.shown > 0;
    if (!f.ok) f.error = "mpv showed nothing";
    mpv_terminate_destroy(mpv);
    return f;
}

// Runs one player and prints one line, which measure reads through the pipe. The order of the
// three numbers must match the order in which measure extracts them.
int child(const std::string& player, const std::string& clip, int direction, double fps, double seconds)
{
    const Figures f = player == "mpv" ? playMpv(clip, direction, fps, seconds)
                                      : playVelmora(clip, direction, fps, seconds);
    if (f.ok)
        std::printf("RESULT %lld %lld %.6f\n", f.shown, f.dropped, f.wall);
    else
        std::printf("ERROR %s\n", f.error.c_str());
    // _Exit does not flush stdio, so without this the line could stay in the buffer and never
    // reach the parent.
    std::fflush(stdout);
    std::_Exit(0); // the figures are out; tearing down is not measured
}

// ----- the parent: runs each measurement as a child and reads its rusage -----

struct Measured {
    Figures figures;
    double cpuSeconds = 0;
    double peakMiB = 0;
};

// Starts this program again as a child with its standard output on a pipe, reads until that output
// ends, then collects the child's resource use. A run that fails comes back with ok false and an
// error.
Measured measure(const std::string& self, const std::string& player, const std::string& clip, int direction,
                 double fps, double seconds)
{
    Measured m;
    int out[2];
    if (pipe(out) != 0) {
        m.figures.error = "pipe failed";
        return m;
    }
    // Building the strings before fork leaves the child only a few system calls to make before the
    // new program takes over.
    const std::string dir = std::to_string(direction), rate = std::to_string(fps), span = std::to_string(seconds);
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        close(out[1]);
        execl(self.c_str(), self.c_str(), "--child", player.c_str(), clip.c_str(), dir.c_str(), rate.c_str(),
              span.c_str(), static_cast<char*>(nullptr));
        // Reached only when execl fails. _exit leaves the stdio buffers copied from the parent
        // unwritten, and the parent then reports that there was no result.
        _exit(127);
    }
    // If the parent kept this end open, the read loop below would never see the end of the output.
    close(out[1]);
    std::string text;
    char chunk[512];
    ssize_t n;
    while ((n = read(out[0], chunk, sizeof chunk)) > 0) text.append(chunk, static_cast<size_t>(n));
    close(out[0]);
    int status = 0;
    rusage usage {};
    // Waiting comes after reading, because a child with more output than the pipe holds would
    // block until it was read. wait4 gives the usage of this child alone, where getrusage with
    // RUSAGE_CHILDREN would mix in the earlier ones.
    wait4(pid, &status, 0, &usage);
    m.cpuSeconds = usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec
                   + usage.ru_stime.tv_usec / 1e6;
    // Linux gives ru_maxrss in KiB.
    m.peakMiB = usage.ru_maxrss / 1024.0;
    const auto at = text.find("RESULT ");
    if (at != std::string::npos) {
        std::istringstream in(text.substr(at + 7));
        in >> m.figures.shown >> m.figures.dropped >> m.figures.wall;
        m.figures.ok = true;
    } else {
        const auto err = text.find("ERROR ");
        m.figures.error = err != std::string::npos ? text.substr(err + 6) : "no result (" + text + ")";
    }
    return m;
}

std::vector<double> listOf(const char* text)
{
    std::vector<double> values;
    std::stringstream in(text);
    std::string item;
    while (std::getline(in, item, ',')) values.push_back(std::atof(item.c_str()));
    return values;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 7 && std::strcmp(argv[1], "--child") == 0)
        return child(argv[2], argv[3], std::atoi(argv[4]), std::atof(argv[5]), std::atof(argv[6]));
    double seconds = 10;
    std::vector<double> groups{30, 250}, rates{25, 30};
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--seconds") == 0) seconds = std::atof(argv[i + 1]);
        if (std::strcmp(argv[i], "--groups") == 0) groups = listOf(argv[i + 1]);
        if (std::strcmp(argv[i], "--fps") == 0) rates = listOf(argv[i + 1]);
    }
    char self[4096];
    // The link names the running program however it was started, which matters because execl does
    // not search PATH. readlink adds no terminating null, so one byte is kept back for it.
    const ssize_t len = readlink("/proc/self/exe", self, sizeof self - 1);
    if (len <= 0) return 1;
    self[len] = 0;

    double load[3] = {0, 0, 0};
    getloadavg(load, 3);
    std::printf("1920 x 1080 H.264 at %d fps, %d frames, played in a loop; %g s measured per run after %g s\n"
                "Processors: %u; load average at the start: %.2f %.2f %.2f\n\n",
                kClipRate, kClipFrames, seconds, kSettleSeconds, std::thread::hardware_concurrency(), load[0],
                load[1], load[2]);
    std::printf("%-6s %-4s %-9s %-8s %9s %8s %8s %7s %9s\n", "group", "fps", "direction", "player", "shown/s",
                "dropped", "cpu s", "core", "peak MiB");
    std::fflush(stdout);
    for (double group : groups) {
        const std::string clip = velmora::testclips::fixtureClip(clipWithGroups(static_cast<int>(group)));
        for (double fps : rates) {
            for (int direction : {-1, 1}) {
                // Both players run back to back at the same group, rate and direction, so that
                // they meet much the same load.
                for (const char* player : {"velmora", "mpv"}) {
                    const Measured m = measure(self, player, clip, direction, fps, seconds);
                    if (!m.figures.ok) {
                        std::printf("%-6g %-4g %-9s %-8s failed: %s\n", group, fps,
                                    direction < 0 ? "backward" : "forward", player, m.figures.error.c_str());
                        continue;
                    }
                    // The two ratios have different bases. shown/s uses the measured wall time:
                    // 250 pictures in 10 s give 25. core divides by the time asked for plus the
                    // settling second, as the processor time covers both: 5.5 s over 10 + 1 s
                    // prints 50%.
                    std::printf("%-6g %-4g %-9s %-8s %9.2f %8lld %8.2f %6.0f%% %9.0f\n", group, fps,
                                direction < 0 ? "backward" : "forward", player, m.figures.shown / m.figures.wall,
                                m.figures.dropped, m.cpuSeconds, 100.0 * m.cpuSeconds / (seconds + kSettleSeconds),
                                m.peakMiB);
                    std::fflush(stdout);
                }
            }
        }
    }
    getloadavg(load, 3);
    std::printf("\nLoad average at the end: %.2f %.2f %.2f\n"
                "shown/s: distinct pictures shown per second of the measured span; dropped: the player's own\n"
                "count (Velmora: frames the engine skipped to keep time; mpv: frame-drop-count plus\n"
                "decoder-frame-drop-count). cpu s and peak MiB: the whole child process, opening included\n"
                "(Velmora builds the frame index first); core: cpu s over the playing time.\n",
                load[0], load[1], load[2]);
    return 0;
}
