// Backward play against forward play: pictures shown per second, frames passed over, processor
// time and peak memory while playing a 1920 × 1080 H.264 clip in a loop, for Velmora's engine and
// for mpv (libmpv, --play-dir=backward), side by side in one run.
//
//   velmora_bench_reverse [--seconds S] [--groups 30,250] [--fps 25,30] [--runs N]
//
// Both players are read from the pixels they show, not from what they report: every frame of the
// clip carries its number as a block pattern, read back from each picture the player hands out
// (Velmora: the player's picture; mpv: its software renderer at the clip's size, paced to the
// frames' display times). A picture whose number is not the one after the last, in the playing
// direction, counts the frames in between as passed over. Each measurement runs in a child process
// of its own, so that its processor time and peak memory are its alone. Reports only; never fails
// on slow figures.
#include "clipmaker.h"
#include "media/initialise.h"
#include "media/player.h"

#include <mpv/client.h>
#include <mpv/render.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <sched.h>
#include <new>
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

// The frame numbers a player's pictures carried, in the order they came.
class PlayedFrames {
public:
    PlayedFrames(int64_t count, int direction) : count_(count), direction_(direction) {}
    PlayedFrames& operator=(const PlayedFrames&) = default;

    void see(int64_t n)
    {
        if (n < 0) {
            ++unread;
            return;
        }
        if (n == last_)
            return;
        if (last_ >= 0) {
            // Steps are counted in the playing direction, round the seam of the loop.
            const int64_t step = ((direction_ * (n - last_)) % count_ + count_) % count_;
            if (step > count_ / 2)
                ++wrongWay;
            else
                skipped += step - 1;
        }
        ++shown;
        last_ = n;
    }
    // Starts counting afresh from the picture on screen.
    void restart() { shown = skipped = wrongWay = unread = 0; }

    long long shown = 0;    // distinct pictures, in turn
    long long skipped = 0;  // frames passed over between them
    long long wrongWay = 0; // pictures that went against the direction
    long long unread = 0;   // pictures without a readable number

private:
    int64_t count_;
    int direction_;
    int64_t last_ = -1;
};

// The number on a picture of 0xffRRGGBB words (bgr0 bytes), read from a few rows across the band
// only, so that reading costs the measured process next to nothing.
int64_t frameNumberOf(const uint8_t* pixels, int width, int height, int stride)
{
    const int row = height / 10; // inside the band, which spans 4 % … 20 % of the height
    const int rows = std::max(2, height / 100);
    if (row + rows > height)
        return -1;
    return velmora::testclips::readFrameNumber(pixels + static_cast<size_t>(row) * static_cast<size_t>(stride), width,
                                               rows, stride);
}

struct Figures {
    bool ok = false;
    std::string error;
    PlayedFrames played{kClipFrames, 1};
    long long reportedDropped = 0; // the player's own count while measured
    double wall = 0;
    double playCpu = 0; // processor seconds of the measured span
};

double processCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec + usage.ru_stime.tv_usec / 1e6;
}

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
    recipe.demoBand = true;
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
    bool news = false;
    velmora::media::Player player([&] {
        {
            std::lock_guard held(lock);
            news = true;
        }
        woken.notify_all();
    });
    Figures f;
    f.played = PlayedFrames(kClipFrames, direction);
    // Wakes at the player's news; reads the newest picture each time.
    velmora::media::PicturePtr seen;
    auto watch = [&](double forSeconds, auto done) {
        const auto start = Clock::now();
        std::unique_lock held(lock);
        while (secondsSince(start) < forSeconds && !done()) {
            woken.wait_for(held, std::chrono::milliseconds(50), [&] { return news; });
            news = false;
            held.unlock();
            if (auto picture = player.picture(); picture && picture != seen) {
                seen = picture;
                f.played.see(frameNumberOf(picture->pixels.data(), picture->width, picture->height, picture->stride));
            }
            held.lock();
        }
    };
    player.open(clip);
    watch(600, [&] { return !player.snapshot().opening; });
    if (player.snapshot().state == velmora::media::PlayState::NotReady) {
        f.error = "did not open: " + player.snapshot().error;
        return f;
    }
    player.setPlayCount(0);
    player.setRate(fps / kClipRate);
    player.play(direction);
    watch(kSettleSeconds, [] { return false; });
    f.played.restart();
    const auto before = player.snapshot();
    const double cpuBefore = processCpuSeconds();
    const auto start = Clock::now();
    watch(seconds, [] { return false; });
    const auto after = player.snapshot();
    f.wall = secondsSince(start);
    f.playCpu = processCpuSeconds() - cpuBefore;
    f.reportedDropped = static_cast<long long>(after.droppedFrames - before.droppedFrames);
    f.ok = true;
    return f;
}

Figures playMpv(const std::string& clip, int direction, double fps, double seconds)
{
    Figures f;
    f.played = PlayedFrames(kClipFrames, direction);
    mpv_handle* mpv = mpv_create();
    if (!mpv) {
        f.error = "mpv_create failed";
        return f;
    }
    const std::string speed = std::to_string(fps / kClipRate);
    for (auto [name, value] : {std::pair<const char*, const char*>{"vo", "libmpv"}, {"ao", "null"}, {"audio", "no"},
                               {"hwdec", "no"}, {"terminal", "no"}, {"load-scripts", "no"}, {"osd-level", "0"},
                               {"loop-file", "inf"}, {"play-dir", direction < 0 ? "backward" : "forward"},
                               {"speed", speed.c_str()}}) {
        if (mpv_set_option_string(mpv, name, value) < 0) {
            f.error = std::string("mpv refused the option ") + name + "=" + value;
            mpv_terminate_destroy(mpv);
            return f;
        }
    }
    if (mpv_initialize(mpv) < 0) {
        f.error = "mpv_initialize failed";
        mpv_terminate_destroy(mpv);
        return f;
    }
    mpv_render_param create[] = {{MPV_RENDER_PARAM_API_TYPE, const_cast<char*>(MPV_RENDER_API_TYPE_SW)},
                                 {MPV_RENDER_PARAM_INVALID, nullptr}};
    mpv_render_context* renderer = nullptr;
    if (mpv_render_context_create(&renderer, mpv, create) < 0) {
        f.error = "mpv's software renderer did not start";
        mpv_terminate_destroy(mpv);
        return f;
    }
    std::mutex lock;
    std::condition_variable woken;
    bool news = false;
    struct Wake {
        std::mutex* lock;
        std::condition_variable* woken;
        bool* news;
    } wake{&lock, &woken, &news};
    mpv_render_context_set_update_callback(
        renderer,
        [](void* context) {
            auto* w = static_cast<Wake*>(context);
            {
                std::lock_guard held(*w->lock);
                *w->news = true;
            }
            w->woken->notify_all();
        },
        &wake);

    // The picture mpv shows, at the clip's size, in bgr0 (the bytes of 0xffRRGGBB words here).
    int size[2] = {1920, 1080};
    size_t stride = static_cast<size_t>(size[0]) * 4;
    struct Free {
        void operator()(uint8_t* p) const { ::operator delete[](p, std::align_val_t{64}); }
    };
    std::unique_ptr<uint8_t[], Free> surface(new (std::align_val_t{64}) uint8_t[stride * size[1] + 64]);
    char format[] = "bgr0";
    mpv_render_param target[] = {{MPV_RENDER_PARAM_SW_SIZE, size},
                                 {MPV_RENDER_PARAM_SW_FORMAT, format},
                                 {MPV_RENDER_PARAM_SW_STRIDE, &stride},
                                 {MPV_RENDER_PARAM_SW_POINTER, surface.get()},
                                 {MPV_RENDER_PARAM_INVALID, nullptr}};
    const char* command[] = {"loadfile", clip.c_str(), nullptr};
    mpv_command(mpv, command);
    auto watch = [&](double forSeconds) {
        const auto start = Clock::now();
        while (secondsSince(start) < forSeconds) {
            {
                std::unique_lock held(lock);
                woken.wait_for(held, std::chrono::milliseconds(50), [&] { return news; });
                news = false;
            }
            while (mpv_event* e = mpv_wait_event(mpv, 0)) {
                if (e->event_id == MPV_EVENT_NONE)
                    break;
            }
            if (mpv_render_context_update(renderer) & MPV_RENDER_UPDATE_FRAME) {
                // Returns once the frame is due on screen.
                mpv_render_context_render(renderer, target);
                f.played.see(frameNumberOf(surface.get(), size[0], size[1], static_cast<int>(stride)));
            }
        }
    };
    auto drops = [&] {
        int64_t a = 0, b = 0;
        mpv_get_property(mpv, "frame-drop-count", MPV_FORMAT_INT64, &a);
        mpv_get_property(mpv, "decoder-frame-drop-count", MPV_FORMAT_INT64, &b);
        return static_cast<long long>(a + b);
    };
    watch(kSettleSeconds);
    f.played.restart();
    const long long dropsBefore = drops();
    const double cpuBefore = processCpuSeconds();
    const auto start = Clock::now();
    watch(seconds);
    f.wall = secondsSince(start);
    f.playCpu = processCpuSeconds() - cpuBefore;
    f.reportedDropped = drops() - dropsBefore;
    f.ok = f.played.shown > 0;
    if (!f.ok)
        f.error = "mpv showed nothing";
    mpv_render_context_free(renderer);
    mpv_terminate_destroy(mpv);
    return f;
}

int child(const std::string& player, const std::string& clip, int direction, double fps, double seconds)
{
    const Figures f = player == "mpv" ? playMpv(clip, direction, fps, seconds)
                                      : playVelmora(clip, direction, fps, seconds);
    if (f.ok)
        std::printf("RESULT %lld %lld %lld %lld %lld %.6f %.6f\n", f.played.shown, f.played.skipped, f.played.wrongWay,
                    f.played.unread, f.reportedDropped, f.wall, f.playCpu);
    else
        std::printf("ERROR %s\n", f.error.c_str());
    std::fflush(stdout);
    std::_Exit(0); // the figures are out; tearing down is not measured
}

// ----- the parent: runs each measurement as a child and reads its rusage -----

struct Measured {
    Figures figures;
    double cpuSeconds = 0;
    double peakMiB = 0;
};

Measured measure(const std::string& self, const std::string& player, const std::string& clip, int direction,
                 double fps, double seconds)
{
    Measured m;
    int out[2];
    if (pipe(out) != 0) {
        m.figures.error = "pipe failed";
        return m;
    }
    const std::string dir = std::to_string(direction), rate = std::to_string(fps), span = std::to_string(seconds);
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        close(out[1]);
        execl(self.c_str(), self.c_str(), "--child", player.c_str(), clip.c_str(), dir.c_str(), rate.c_str(),
              span.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(out[1]);
    std::string text;
    char chunk[512];
    ssize_t n;
    while ((n = read(out[0], chunk, sizeof chunk)) > 0) text.append(chunk, static_cast<size_t>(n));
    close(out[0]);
    int status = 0;
    rusage usage {};
    wait4(pid, &status, 0, &usage);
    m.cpuSeconds = usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec
                   + usage.ru_stime.tv_usec / 1e6;
    m.peakMiB = usage.ru_maxrss / 1024.0;
    const auto at = text.find("RESULT ");
    if (at != std::string::npos) {
        std::istringstream in(text.substr(at + 7));
        Figures& f = m.figures;
        in >> f.played.shown >> f.played.skipped >> f.played.wrongWay >> f.played.unread >> f.reportedDropped >> f.wall
            >> f.playCpu;
        f.ok = true;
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

struct Case {
    double group = 0;
    double fps = 0;
    int direction = 1;
    std::string player;
    std::vector<Measured> runs;
};

const char* directionName(int direction) { return direction < 0 ? "backward" : "forward"; }

} // namespace

int main(int argc, char** argv)
{
    velmora::media::initialise();
    if (argc == 7 && std::strcmp(argv[1], "--child") == 0)
        return child(argv[2], argv[3], std::atoi(argv[4]), std::atof(argv[5]), std::atof(argv[6]));
    double seconds = 10;
    int runs = 1;
    std::vector<double> groups{30, 250}, rates{25, 30};
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--seconds") == 0) seconds = std::atof(argv[i + 1]);
        if (std::strcmp(argv[i], "--groups") == 0) groups = listOf(argv[i + 1]);
        if (std::strcmp(argv[i], "--fps") == 0) rates = listOf(argv[i + 1]);
        if (std::strcmp(argv[i], "--runs") == 0) runs = std::max(1, std::atoi(argv[i + 1]));
    }
    char self[4096];
    const ssize_t len = readlink("/proc/self/exe", self, sizeof self - 1);
    if (len <= 0) return 1;
    self[len] = 0;

    cpu_set_t allowed;
    const int processors = sched_getaffinity(0, sizeof allowed, &allowed) == 0 ? CPU_COUNT(&allowed) : 0;
    double load[3] = {0, 0, 0};
    getloadavg(load, 3);
    std::printf("1920 x 1080 H.264 at %d fps, %d frames, played in a loop; %g s measured per run after %g s, %d run(s)\n"
                "Processors this process may use: %d; load average at the start: %.2f %.2f %.2f\n\n",
                kClipRate, kClipFrames, seconds, kSettleSeconds, runs, processors, load[0], load[1], load[2]);
    std::printf("%-6s %-4s %-9s %-8s %9s %7s %6s %7s %8s %8s %9s\n", "group", "fps", "direction", "player", "shown/s",
                "skipped", "wrong", "told", "play cpu", "cpu s", "peak MiB");
    std::fflush(stdout);
    std::vector<Case> cases;
    for (double group : groups) {
        const std::string clip = velmora::testclips::fixtureClip(clipWithGroups(static_cast<int>(group)));
        for (double fps : rates) {
            for (int direction : {-1, 1}) {
                for (const char* player : {"velmora", "mpv"}) {
                    Case c{group, fps, direction, player, {}};
                    for (int run = 0; run < runs; ++run) {
                        const Measured m = measure(self, player, clip, direction, fps, seconds);
                        if (!m.figures.ok) {
                            std::printf("%-6g %-4g %-9s %-8s failed: %s\n", group, fps, directionName(direction),
                                        player, m.figures.error.c_str());
                            continue;
                        }
                        const Figures& f = m.figures;
                        std::printf("%-6g %-4g %-9s %-8s %9.2f %7lld %6lld %7lld %8.2f %8.2f %9.0f\n", group, fps,
                                    directionName(direction), player, f.played.shown / f.wall, f.played.skipped,
                                    f.played.wrongWay, f.reportedDropped, f.playCpu, m.cpuSeconds, m.peakMiB);
                        std::fflush(stdout);
                        c.runs.push_back(m);
                    }
                    cases.push_back(std::move(c));
                }
            }
        }
    }

    // Per case over the runs: the worst frames passed over and peak memory, the median processor
    // time; backward play's processor time as a multiple of forward play's, same player and case.
    auto medianCpu = [](const Case& c) {
        std::vector<double> v;
        for (const auto& m : c.runs) v.push_back(m.figures.playCpu);
        if (v.empty()) return -1.0;
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    std::printf("\nOver the runs: worst skipped and peak, median play cpu; backward over forward play cpu\n");
    std::printf("%-6s %-4s %-9s %-8s %5s %12s %9s %9s %9s\n", "group", "fps", "direction", "player", "runs",
                "max skipped", "play cpu", "peak MiB", "bwd/fwd");
    for (const Case& c : cases) {
        long long worst = 0;
        double peak = 0;
        for (const auto& m : c.runs) {
            worst = std::max(worst, m.figures.played.skipped + m.figures.played.wrongWay);
            peak = std::max(peak, m.peakMiB);
        }
        double ratio = -1;
        if (c.direction < 0) {
            for (const Case& other : cases)
                if (other.direction > 0 && other.group == c.group && other.fps == c.fps && other.player == c.player)
                    ratio = medianCpu(other) > 0 ? medianCpu(c) / medianCpu(other) : -1;
        }
        std::printf("%-6g %-4g %-9s %-8s %5zu %12lld %9.2f %9.0f", c.group, c.fps, directionName(c.direction),
                    c.player.c_str(), c.runs.size(), worst, medianCpu(c), peak);
        if (ratio > 0) std::printf(" %8.2fx", ratio);
        std::printf("\n");
    }
    getloadavg(load, 3);
    std::printf("\nLoad average at the end: %.2f %.2f %.2f\n"
                "shown/s: distinct pictures per second of the measured span, read from their pixels; skipped:\n"
                "frames passed over between them; wrong: pictures against the direction; told: the player's own\n"
                "count of dropped frames (Velmora: frames the engine skipped to keep time; mpv: frame-drop-count\n"
                "plus decoder-frame-drop-count). play cpu: processor seconds of the measured span; cpu s and\n"
                "peak MiB: the whole child process, opening included (Velmora builds the frame index first).\n",
                load[0], load[1], load[2]);
    return 0;
}
