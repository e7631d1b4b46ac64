// Opening long clips: 45-minute recordings whose frames are only known by reading every packet
// (an MP4 with its index at the end and B-frames, a 720p transport stream padded to a broadcast bit
// rate, and a Matroska file joined from two recordings, its stamps starting again half way).
// Velmora's first picture (shown while the frames are counted) and its time to ready (the exact
// index), a second open with the index kept from the first, and mpv's first picture, in the same
// run, from the page cache (warm) and with the clip dropped from it (cold), beside the floor:
// opening the file and reading its packet headers once. Also checks that opening reports its
// progress steadily and that the long clips seek exactly. Reports; never fails.
//
//   velmora_bench_long [--paths]   --paths: make the clips and print their paths only
#include "clipmaker.h"
#include "media/clip_reader.h"
#include "media/file_identity.h"
#include "media/initialise.h"
#include "media/index_store.h"
#include "mpv_session.h"
#include "page_cache.h"
#include "series.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using bench::Series;
using velmora::media::ClipReader;
using velmora::testclips::ClipSpec;

constexpr int kRounds = 3;
constexpr int kPieceFrames = 250; // 10 s at 25 frames per second
constexpr int kCopies = 270;      // 45 minutes

double nowMs()
{
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

// Open, probe and read every packet of the video stream once, the other streams discarded: what
// the frame index cannot do without.
double readHeadersMs(const std::string& path)
{
    double start = nowMs();
    AVFormatContext* fmt = nullptr;
    if (avformat_open_input(&fmt, path.c_str(), nullptr, nullptr) < 0) {
        return -1;
    }
    avformat_find_stream_info(fmt, nullptr);
    int video = av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    for (unsigned i = 0; i < fmt->nb_streams; ++i) {
        if (static_cast<int>(i) != video) {
            fmt->streams[i]->discard = AVDISCARD_ALL;
        }
    }
    AVPacket* packet = av_packet_alloc();
    while (av_read_frame(fmt, packet) >= 0) {
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    avformat_close_input(&fmt);
    return nowMs() - start;
}

struct Progress {
    int reports = 0;
    double longestGapMs = 0;
    bool rising = true;
    double last = 0;
};

// One open as the player does it: the first picture as soon as it comes (while the frames are
// counted, or frame 0 once ready), and ready when the exact index is complete.
struct Open {
    double firstPictureMs = -1;
    double readyMs = -1;
    bool previewed = false; // the first picture came before ready
    bool firstIsZero = false;
    int64_t frames = 0;
    Progress progress;
};

Open openOnce(const std::string& path, const std::string& indexFolder)
{
    Open o;
    double start = nowMs();
    double lastReport = start;
    ClipReader::Options options;
    options.indexFolder = indexFolder;
    options.progress = [&](double fraction) {
        const double now = nowMs();
        o.progress.longestGapMs = std::max(o.progress.longestGapMs, now - lastReport);
        lastReport = now;
        o.progress.rising = o.progress.rising && fraction >= o.progress.last;
        o.progress.last = fraction;
        ++o.progress.reports;
        return true;
    };
    options.firstPicture = [&](velmora::media::PicturePtr p) {
        o.firstPictureMs = nowMs() - start;
        o.previewed = true;
        o.firstIsZero = velmora::testclips::readFrameNumber(p->pixels.data(), p->width, p->height, p->stride) == 0;
    };
    auto reader = ClipReader::open(path, options);
    o.readyMs = nowMs() - start;
    auto first = reader->picture(0);
    if (!o.previewed) {
        o.firstPictureMs = nowMs() - start;
        o.firstIsZero = first && velmora::testclips::readFrameNumber(first->pixels.data(), first->width, first->height,
                                                                    first->stride) == 0;
    }
    o.frames = reader->info().frameCount;
    return o;
}

struct Figures {
    Series floor;
    // Velmora's first open (no index kept), its second (the index kept by the first), mpv.
    Series firstPicture[2], ready[2], secondReady[2], secondPicture[2], mpvPicture[2];
    int previews = 0, opens = 0;
    Progress progress;
    int64_t frames = 0;
    int seeksExact = 0;
    int seeks = 0;
    Series seekMs;
    double coldResident = -1; // what was left of the clip in the page cache before a cold open
    size_t entryBytes = 0;
};

std::string entryPathOf(const std::string& clip, const std::string& folder)
{
    const int fd = ::open(clip.c_str(), O_RDONLY);
    const auto id = velmora::media::FileIdentity::of(fd);
    ::close(fd);
    return id ? velmora::media::IndexStore(folder).entryPath(*id) : std::string();
}

Figures measure(const std::string& path)
{
    Figures f;
    const std::string folder = (fs::temp_directory_path() / ("velmora-bench-long-" + std::to_string(getpid()))).string();
    readHeadersMs(path); // the file into the page cache, for every contender alike
    MpvSession mpv;
    mpv.open(path); // mpv's one-time start-up is not part of opening a clip
    for (int cold = 0; cold < 2; ++cold) {
        for (int round = 0; round < kRounds; ++round) {
            auto makeCold = [&](bool withEntry) {
                if (!cold) return;
                bench::evictFromPageCache(path);
                if (withEntry) bench::evictFromPageCache(entryPathOf(path, folder));
                f.coldResident = std::max(f.coldResident, bench::residentFraction(path));
            };
            auto velmora = [&] {
                fs::remove_all(folder);
                makeCold(false);
                const Open first = openOnce(path, folder);
                f.firstPicture[cold].add(first.firstPictureMs);
                f.ready[cold].add(first.readyMs);
                f.firstPicture[cold].check(first.firstIsZero);
                f.previews += first.previewed;
                ++f.opens;
                f.frames = first.frames;
                if (!cold) f.progress = first.progress;
                f.entryBytes = fs::exists(entryPathOf(path, folder)) ? fs::file_size(entryPathOf(path, folder)) : 0;
                makeCold(true);
                const Open second = openOnce(path, folder);
                f.secondReady[cold].add(second.readyMs);
                f.secondPicture[cold].add(second.firstPictureMs);
                f.secondPicture[cold].check(second.firstIsZero && second.frames == first.frames);
            };
            auto other = [&] {
                makeCold(false);
                const auto t = mpv.open(path);
                f.mpvPicture[cold].add(t.firstPictureMs);
            };
            if (!cold) f.floor.add(readHeadersMs(path));
            // Alternate who goes first, so that neither always gets the quieter moment.
            if (round % 2 == 0) {
                velmora();
                other();
            } else {
                other();
                velmora();
            }
        }
    }
    auto reader = ClipReader::open(path);
    std::mt19937 random(7);
    std::uniform_int_distribution<int64_t> any(0, reader->info().frameCount - 1);
    std::vector<int64_t> targets{reader->info().frameCount - 1}; // the end first
    for (int i = 0; i < 8; ++i) targets.push_back(any(random));
    for (int64_t n : targets) {
        double start = nowMs();
        auto p = reader->picture(n);
        f.seekMs.add(nowMs() - start);
        // Every copy of the piece numbers its frames from 0 again.
        f.seekMs.check(p && velmora::testclips::readFrameNumber(p->pixels.data(), p->width, p->height, p->stride)
                                == n % kPieceFrames);
    }
    fs::remove_all(folder);
    return f;
}

void row(const char* what, const Series& v, const char* note = "")
{
    std::printf("  %-50s %9.0f ms %s\n", what, v.median(), note);
}

void report(const char* title, const std::string& path, const Figures& f)
{
    std::printf("\n%s: %s\n  %.0f MB, %lld frames counted (%d expected); kept index %.0f kB\n", title, path.c_str(),
                static_cast<double>(fs::file_size(path)) / 1e6, static_cast<long long>(f.frames),
                kCopies * kPieceFrames, static_cast<double>(f.entryBytes) / 1e3);
    std::printf("  %-50s %9.0f ms\n", "floor: open and read the packet headers once", f.floor.median());
    const char* how[2] = {"warm", "cold"};
    for (int cold = 0; cold < 2; ++cold) {
        std::printf("  %s (%s)\n", how[cold],
                    cold ? "the clip and its kept index dropped from the page cache before each open"
                         : "files in the page cache");
        const double mpv = f.mpvPicture[cold].median();
        char goal[160];
        row("mpv: open to first picture", f.mpvPicture[cold]);
        std::snprintf(goal, sizeof goal, "(%.1f x mpv)", bench::ratio(f.firstPicture[cold].median(), mpv));
        row("Velmora, first open: to first picture", f.firstPicture[cold], goal);
        std::snprintf(goal, sizeof goal, "(%.1f x mpv's first picture)", bench::ratio(f.ready[cold].median(), mpv));
        row("Velmora, first open: to ready (exact index)", f.ready[cold], goal);
        std::snprintf(goal, sizeof goal, "(goal <= 100 ms)");
        row("Velmora, second open (kept index): to ready", f.secondReady[cold], goal);
        std::snprintf(goal, sizeof goal, "(%+.0f ms beside mpv)", f.secondPicture[cold].median() - mpv);
        row("Velmora, second open: to first picture", f.secondPicture[cold], goal);
    }
    std::printf("  first pictures shown while counting: %d/%d opens, frame 0 %d/%d; second opens exact %d/%d\n",
                f.previews, f.opens, f.firstPicture[0].exact + f.firstPicture[1].exact,
                f.firstPicture[0].asked + f.firstPicture[1].asked, f.secondPicture[0].exact + f.secondPicture[1].exact,
                f.secondPicture[0].asked + f.secondPicture[1].asked);
    std::printf("  cold opens: at most %.0f %% of the clip was left in the page cache\n", 100 * f.coldResident);
    std::printf("  progress while opening: %d reports, longest silence %.0f ms, %s, last %.2f\n", f.progress.reports,
                f.progress.longestGapMs, f.progress.rising ? "rising" : "NOT rising", f.progress.last);
    std::printf("  the last frame and random seeks after opening: %d/%d exact, median %.0f ms\n", f.seekMs.exact,
                f.seekMs.asked, f.seekMs.median());
    std::fflush(stdout);
}

ClipSpec piece(const char* format, int bFrames)
{
    ClipSpec s;
    s.format = format;
    s.width = 1280;
    s.height = 720;
    s.frames = kPieceFrames;
    s.keyInterval = 50;
    s.bFrames = bFrames;
    s.audio = true;
    return s;
}

struct LongClip {
    const char* title;
    std::string path;
};

std::vector<LongClip> longClips()
{
    using velmora::testclips::fixtureRepeatedClip;
    auto made = [](const char* title, const ClipSpec& recipe, bool joined, const char* options) {
        std::fprintf(stderr, "making or finding: %s ...\n", title);
        return LongClip{title, fixtureRepeatedClip(recipe, kCopies, joined, options)};
    };
    return {
        made("45-minute 720p MP4, its index at the end, B-frames", piece("mp4-h264", 2), false, ""),
        made("45-minute 720p transport stream, 4 Mbit/s", piece("ts-h264", 2), false, "muxrate=4000000"),
        // Matroska keeps no decode stamps, so copies of a piece with B-frames cannot be stamped
        // afresh without decoding: the joined clip has none.
        made("45-minute 720p Matroska joined from two recordings", piece("mkv-h264", 0), true, ""),
    };
}

} // namespace

int main(int argc, char** argv)
{
    velmora::media::initialise();
    const bool pathsOnly = argc > 1 && std::strcmp(argv[1], "--paths") == 0;
    const std::vector<LongClip> clips = longClips();
    if (pathsOnly) {
        for (const LongClip& c : clips) std::printf("%s\n", c.path.c_str());
        return 0;
    }
    std::printf("Opening 45-minute clips: Velmora (first picture, exact frame index, kept index) vs mpv\n"
                "(libmpv, vo=null), same run, medians of %d rounds.\n", kRounds);
    for (const LongClip& c : clips) report(c.title, c.path, measure(c.path));
    return 0;
}
