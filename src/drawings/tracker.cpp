#include "drawings/tracker.h"

#include "drawings/drawing.h"
#include "media/clip_reader.h"
#include "media/media_error.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

namespace velmora::drawings {

Grey greyOf(const uint8_t* pixels, int width, int height, int stride)
{
    Grey grey{width, height, std::vector<uint8_t>(size_t(width) * size_t(height))};
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = pixels + size_t(y) * size_t(stride);
        uint8_t* out = grey.pixels.data() + size_t(y) * size_t(width);
        for (int x = 0; x < width; ++x) {
            // Bytes B, G, R, A in memory; the weights of Rec. 601 luma in 1/256.
            const uint8_t* p = row + 4 * size_t(x);
            out[x] = uint8_t((29 * p[0] + 150 * p[1] + 77 * p[2]) >> 8);
        }
    }
    return grey;
}

namespace {

// The vertex of the parabola through (−1, a), (0, b), (1, c): an offset in −0.5 … 0.5.
double peakOffset(double a, double b, double c)
{
    const double curve = a - 2 * b + c;
    if (!(curve < 0)) return 0.0;
    return std::clamp(0.5 * (a - c) / curve, -0.5, 0.5);
}

} // namespace

Match findPoint(const Grey& before, QPointF at, const Grey& after, const TrackerSettings& settings,
                std::optional<QPointF> near)
{
    const int r = settings.patchRadius;
    const int side = 2 * r + 1;
    const int cx = int(std::lround(at.x())), cy = int(std::lround(at.y()));
    if (!std::isfinite(at.x()) || !std::isfinite(at.y()) || cx - r < 0 || cy - r < 0 || cx + r >= before.width
        || cy + r >= before.height || after.width != before.width || after.height != before.height)
        return {};

    // The template, less its mean, so that the correlation ignores the overall brightness.
    const int n = side * side;
    std::vector<int> patch(static_cast<size_t>(n));
    int64_t sum = 0;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) sum += before.at(cx - r + x, cy - r + y);
    const int mean = int((sum + n / 2) / n);
    double patchEnergy = 0;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            const int v = before.at(cx - r + x, cy - r + y) - mean;
            patch[size_t(y * side + x)] = v;
            patchEnergy += double(v) * v;
        }
    // Less than about two grey levels of variation: nothing to follow.
    if (patchEnergy < 4.0 * n) return {};
    const double patchNorm = std::sqrt(patchEnergy);

    // Candidate centres whose patch lies wholly on the new picture. The patch lay off the point
    // by the fraction `at` was rounded by; the place looked near is taken as rounded the same way.
    const QPointF fraction(at.x() - cx, at.y() - cy);
    const QPointF around = near ? *near - fraction : QPointF(cx, cy);
    if (!std::isfinite(around.x()) || !std::isfinite(around.y())) return {};
    const int nx = int(std::lround(around.x())), ny = int(std::lround(around.y()));
    const int s = settings.searchRadius;
    const int x0 = std::max(r, nx - s), x1 = std::min(after.width - 1 - r, nx + s);
    const int y0 = std::max(r, ny - s), y1 = std::min(after.height - 1 - r, ny + s);
    if (x0 > x1 || y0 > y1) return {};
    const int columns = x1 - x0 + 1, rows = y1 - y0 + 1;

    // Sums of brightness and its square over the searched area, for each candidate's patch.
    const int ax = x0 - r, ay = y0 - r;
    const int aw = columns + 2 * r, ah = rows + 2 * r;
    std::vector<int64_t> sums(size_t(aw + 1) * size_t(ah + 1)), squares(sums.size());
    auto index = [aw](int x, int y) { return size_t(y) * size_t(aw + 1) + size_t(x); };
    for (int y = 0; y < ah; ++y) {
        int64_t rowSum = 0, rowSquares = 0;
        for (int x = 0; x < aw; ++x) {
            const int v = after.at(ax + x, ay + y);
            rowSum += v;
            rowSquares += v * v;
            sums[index(x + 1, y + 1)] = sums[index(x + 1, y)] + rowSum;
            squares[index(x + 1, y + 1)] = squares[index(x + 1, y)] + rowSquares;
        }
    }

    std::vector<double> scores(size_t(columns) * size_t(rows), -1.0);
    int best = -1;
    for (int j = 0; j < rows; ++j) {
        for (int i = 0; i < columns; ++i) {
            // Patch of the candidate at (x0 + i, y0 + j) starts at (i, j) in the area.
            int64_t cross = 0;
            for (int y = 0; y < side; ++y) {
                const uint8_t* row = after.pixels.data() + size_t(ay + j + y) * size_t(after.width) + size_t(ax + i);
                const int* t = patch.data() + size_t(y * side);
                int partial = 0;
                for (int x = 0; x < side; ++x) partial += t[x] * row[x];
                cross += partial;
            }
            const int64_t s1 = sums[index(i + side, j + side)] - sums[index(i, j + side)] - sums[index(i + side, j)]
                               + sums[index(i, j)];
            const int64_t s2 = squares[index(i + side, j + side)] - squares[index(i, j + side)]
                               - squares[index(i + side, j)] + squares[index(i, j)];
            const double energy = double(s2) - double(s1) * double(s1) / n;
            const size_t k = size_t(j) * size_t(columns) + size_t(i);
            // The template sums to (nearly) nothing, so the mean of the candidate drops out.
            const double crossNoMean = double(cross) - double(s1) * (double(sum) / n - mean);
            scores[k] = energy > 1.0 ? crossNoMean / (patchNorm * std::sqrt(energy)) : -1.0;
            if (best < 0 || scores[k] > scores[size_t(best)]) best = int(k);
        }
    }
    const double score = scores[size_t(best)];
    if (score < settings.leastScore) return {false, {}, score};
    const int bi = best % columns, bj = best / columns;
    auto scoreAt = [&](int i, int j) { return scores[size_t(j) * size_t(columns) + size_t(i)]; };
    const double dx = bi > 0 && bi + 1 < columns ? peakOffset(scoreAt(bi - 1, bj), score, scoreAt(bi + 1, bj)) : 0.0;
    const double dy = bj > 0 && bj + 1 < rows ? peakOffset(scoreAt(bi, bj - 1), score, scoreAt(bi, bj + 1)) : 0.0;
    return {true, QPointF(x0 + bi + dx, y0 + bj + dy) + fraction, score};
}

TrackOutcome trackPoint(media::ClipReader& reader, Drawing& point, const TrackRun& run,
                        const std::function<bool(int64_t)>& progress)
{
    TrackOutcome outcome;
    const int64_t count = reader.info().frameCount;
    const int64_t from = std::clamp<int64_t>(run.from, 0, std::max<int64_t>(0, count - 1));
    const int64_t last = std::min(run.last, count - 1);
    const int every = std::max(1, run.every);
    auto greyFrame = [&](int64_t n) -> std::optional<Grey> {
        const media::PicturePtr picture = reader.picture(n);
        if (!picture || picture->frame != n) return std::nullopt; // damaged: not this frame
        return greyOf(picture->pixels.data(), picture->width, picture->height, picture->stride);
    };

    QPointF at = pointsOn(point, from).front();
    const auto own = point.track.find(from);
    point.track[from] = {at, own == point.track.end() ? point.track.empty() || from == point.frame : own->second.byHand};
    std::erase_if(point.track, [from](const auto& entry) { return entry.first > from && !entry.second.byHand; });

    std::optional<Grey> before = greyFrame(from);
    // The patch the finds are refined against, and where it was.
    std::optional<Grey> anchor = before;
    QPointF anchorAt = at;
    TrackerSettings refine = run.settings;
    refine.searchRadius = 3;
    if (!before) throw media::MediaError("Frame " + std::to_string(from) + " of \"" + reader.info().path + "\" cannot be decoded");
    reader.hintDirection(+1);
    for (int64_t n = from + every; n <= last; n += every) {
        if (progress && !progress(n)) {
            outcome.cancelled = true;
            break;
        }
        std::optional<Grey> now = greyFrame(n);
        const auto byHand = point.track.find(n);
        if (byHand != point.track.end() && byHand->second.byHand) {
            // Placed here by hand: followed on from there, and the finds refined against it.
            at = byHand->second.at;
            if (now) {
                anchor = now;
                anchorAt = at;
            }
        } else {
            const Match match = now ? findPoint(*before, at, *now, run.settings) : Match{};
            if (!match.found) {
                outcome.lostAt = n;
                break;
            }
            const Match refined = findPoint(*anchor, anchorAt, *now, refine, match.at);
            at = refined.found && refined.score >= match.score - 0.05 ? refined.at : match.at;
            point.track[n] = {at, false};
        }
        if (now) before = std::move(now);
    }
    return outcome;
}

} // namespace velmora::drawings
