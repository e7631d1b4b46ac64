// Opening one picture of a numbered series of 10,000 (shot_00001.png …): how long Velmora takes
// to list the folder and find the series, and to be ready with the first picture, against mpv
// opening the same pictures as mf://…/shot_*.png (libmpv, vo=null), side by side in one run.
//
//   velmora_bench_series [--pictures N] [--runs R]
//
// The pictures are hard links to one PNG the clip maker writes, in a fresh folder under the
// system's temporary folder, removed at the end. Reports only; never fails on slow figures.
#include "clipmaker.h"
#include "media/clip_reader.h"
#include "media/initialise.h"
#include "media/picture_series.h"
#include "mpv_session.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point t)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

double median(std::vector<double> v)
{
    if (v.empty()) return -1;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

std::string numbered(int n, int width)
{
    std::string digits = std::to_string(n);
    digits.insert(0, static_cast<size_t>(std::max(0, width - static_cast<int>(digits.size()))), '0');
    return "shot_" + digits + ".png";
}

} // namespace

int main(int argc, char** argv)
{
    velmora::media::initialise();
    int pictures = 10000;
    int runs = 5;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--pictures") == 0) pictures = std::max(1, std::atoi(argv[i + 1]));
        if (std::strcmp(argv[i], "--runs") == 0) runs = std::max(1, std::atoi(argv[i + 1]));
    }
    namespace fs = std::filesystem;
    std::string pattern = (fs::temp_directory_path() / "velmora-series-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) {
        std::perror("mkdtemp");
        return 1;
    }
    const fs::path folder = pattern;
    velmora::testclips::ClipSpec recipe;
    recipe.width = 640;
    recipe.height = 360;
    const std::string first = (folder / numbered(1, 5)).string();
    velmora::testclips::writePicture(recipe, 1, first);
    for (int n = 2; n <= pictures; ++n) fs::create_hard_link(first, folder / numbered(n, 5));
    const std::string opened = (folder / numbered(pictures / 2, 5)).string();

    std::vector<double> listMs, openMs, mpvReadyMs, mpvPictureMs;
    size_t found = 0;
    for (int run = 0; run < runs; ++run) {
        auto start = Clock::now();
        found = velmora::media::PictureSeries::find(opened).members.size();
        listMs.push_back(msSince(start));
        start = Clock::now();
        auto reader = velmora::media::ClipReader::open(opened);
        const bool shown = reader->picture(0) != nullptr;
        openMs.push_back(shown ? msSince(start) : -1);
        MpvSession mpv;
        const auto times = mpv.open("mf://" + (folder / "shot_*.png").string());
        mpvReadyMs.push_back(times.readyMs);
        mpvPictureMs.push_back(times.firstPictureMs);
    }
    fs::remove_all(folder);
    std::printf("A series of %d PNG pictures of 640 x 360, one of them opened; median of %d runs\n\n", pictures, runs);
    std::printf("%-44s %10s\n", "", "ms");
    std::printf("%-44s %10.1f   (%zu pictures found)\n", "Velmora: list the folder, find the series", median(listMs), found);
    std::printf("%-44s %10.1f\n", "Velmora: open, first picture decoded", median(openMs));
    std::printf("%-44s %10.1f\n", "mpv mf://: file loaded", median(mpvReadyMs));
    std::printf("%-44s %10.1f\n", "mpv mf://: first picture shown", median(mpvPictureMs));
    return 0;
}
