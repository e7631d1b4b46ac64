// Opening long clips: a 30-minute 720p transport stream padded to a broadcast bit rate, and a
// 30-minute Matroska file joined from two recordings (its stamps start again half way). Velmora
// must read every packet's header before it is ready (exact count, every frame reachable); mpv
// shows its first picture without. Both in the same run, with the floor beside them: opening the
// file and reading its packet headers once, nothing else. Also checks that opening reports its
// progress steadily and that the long clips seek exactly. Reports; never fails.
#include "clipmaker.h"
#include "media/clip_reader.h"
#include "mpv_session.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace {

using velmora::media::ClipReader;
using velmora::testclips::ClipSpec;

constexpr int kRounds = 3;
constexpr int kPieceFrames = 250; // 10 s at 25 frames per second
constexpr int kCopies = 180;      // 30 minutes

double nowMs()
{
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

double median(std::vector<double> v)
{
    if (v.empty()) {
        return -1;
    }
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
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

struct Figures {
    std::vector<double> floor, ready, first, mpvReady, mpvFirst;
    Progress progress;
    int64_t frames = 0;
    int seeksExact = 0;
    int seeks = 0;
    std::vector<double> seekMs;
};

std::string longClip(const ClipSpec& piece, const std::string& name, bool joined, const std::string& options)
{
    std::string piecePath = velmora::testclips::fixtureClip(piece);
    auto path = std::filesystem::path(piecePath).parent_path() / name;
    if (!std::filesystem::exists(path)) {
        std::printf("making %s from %d copies of %s ...\n", path.c_str(), kCopies, piecePath.c_str());
        std::fflush(stdout);
        // Written under another name (same extension, which picks the container) and renamed
        // when whole.
        auto part = path.parent_path() / ("part-" + name);
        velmora::testclips::repeatClip(piecePath, kCopies, joined, part.string(), options);
        std::filesystem::rename(part, path);
    }
    return path.string();
}

Figures measure(const std::string& path)
{
    Figures f;
    readHeadersMs(path); // the file into the page cache, for every contender alike
    MpvSession mpv;
    mpv.open(path); // mpv's one-time start-up is not part of opening a clip
    for (int round = 0; round < kRounds; ++round) {
        auto velmora = [&] {
            Progress p;
            double start = nowMs();
            double lastReport = start;
            ClipReader::Options options;
            options.progress = [&](double fraction) {
                double now = nowMs();
                p.longestGapMs = std::max(p.longestGapMs, now - lastReport);
                lastReport = now;
                p.rising = p.rising && fraction >= p.last;
                p.last = fraction;
                ++p.reports;
                return true;
            };
            auto reader = ClipReader::open(path, options);
            f.ready.push_back(nowMs() - start);
            reader->picture(0);
            f.first.push_back(nowMs() - start);
            f.frames = reader->info().frameCount;
            f.progress = p;
        };
        auto other = [&] {
            auto t = mpv.open(path);
            f.mpvReady.push_back(t.readyMs);
            f.mpvFirst.push_back(t.firstPictureMs);
        };
        f.floor.push_back(readHeadersMs(path));
        // Alternate who goes first, so that neither always gets the quieter moment.
        if (round % 2 == 0) {
            velmora();
            other();
        } else {
            other();
            velmora();
        }
    }
    auto reader = ClipReader::open(path);
    std::mt19937 random(7);
    std::uniform_int_distribution<int64_t> any(0, reader->info().frameCount - 1);
    for (int i = 0; i < 8; ++i) {
        int64_t n = any(random);
        double start = nowMs();
        auto p = reader->picture(n);
        f.seekMs.push_back(nowMs() - start);
        ++f.seeks;
        // Every copy of the piece numbers its frames from 0 again.
        f.seeksExact += p && velmora::testclips::readFrameNumber(p->pixels.data(), p->width, p->height, p->stride)
                                 == n % kPieceFrames;
    }
    return f;
}

void report(const char* title, const std::string& path, const Figures& f)
{
    double floor = median(f.floor);
    double ready = median(f.ready);
    double mpvFirst = median(f.mpvFirst);
    std::printf("\n%s: %s (%.0f MB, %lld frames counted, %d expected)\n", title, path.c_str(),
                static_cast<double>(std::filesystem::file_size(path)) / 1e6, static_cast<long long>(f.frames),
                kCopies * kPieceFrames);
    std::printf("  %-44s %10.0f ms\n", "floor: open and read the packet headers once", floor);
    std::printf("  %-44s %10.0f ms   (%.2f x the floor)\n", "Velmora open to ready (exact index)", ready,
                floor > 0 ? ready / floor : 0.0);
    std::printf("  %-44s %10.0f ms\n", "Velmora open to first picture", median(f.first));
    std::printf("  %-44s %10.0f ms\n", "mpv open to file loaded", median(f.mpvReady));
    std::printf("  %-44s %10.0f ms   (Velmora ready / mpv first picture: %.1f)\n", "mpv open to first picture",
                mpvFirst, mpvFirst > 0 ? ready / mpvFirst : 0.0);
    std::printf("  progress while opening: %d reports, longest silence %.0f ms, %s, last %.2f\n",
                f.progress.reports, f.progress.longestGapMs, f.progress.rising ? "rising" : "NOT rising",
                f.progress.last);
    std::printf("  random seeks after opening: %d/%d exact, median %.0f ms\n", f.seeksExact, f.seeks,
                median(f.seekMs));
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

} // namespace

int main()
{
    std::printf("Opening 30-minute clips: Velmora (exact frame index) vs mpv (libmpv, vo=null), same run,\n"
                "medians of %d rounds, files in the page cache.\n", kRounds);
    std::string ts = longClip(piece("ts-h264", 2), "long-30min-720p.ts", false, "muxrate=4000000");
    report("30-minute 720p transport stream, 4 Mbit/s", ts, measure(ts));
    // Matroska keeps no decode stamps, so copies of a piece with B-frames cannot be stamped
    // afresh without decoding: the joined clip has none.
    std::string mkv = longClip(piece("mkv-h264", 0), "long-30min-720p-joined.mkv", true, "");
    report("30-minute 720p Matroska joined from two recordings", mkv, measure(mkv));
    return 0;
}
