// The block pattern that carries a frame's number, and its reader.
//
// One band of square-ish blocks spans the whole frame width. Across it sit 58 equal units:
//   quiet(black) | guard W W W B | 24 bits, each as a light/dark pair | guard B W W W | quiet(black)
// The 24 bits are the 16-bit number and a CRC-8 of it. Each bit is drawn as two units of opposite
// brightness (light-dark for 1, dark-light for 0), so a run of light never exceeds two units inside
// the data; the two three-unit light runs therefore mark the band's ends, at any scale, and the
// reader measures the unit from the distance between them. Deciding a bit by comparing its two
// halves needs no global threshold, which keeps the reading stable under lossy codecs and blur.
// A picture without the band fails the guards, the pairs or the CRC, and reads as -1.
#include "internal.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace velmora::testclips {
namespace detail {
namespace {

constexpr int kUnits = 58;
constexpr int kDataBits = 24;
constexpr int kFirstData = 5;   // unit index of the first data unit
constexpr int kSpan = 56;       // units from the start of the first guard to the end of the last
constexpr uint32_t kLight = 0xffffffffu;
constexpr uint32_t kDark = 0xff000000u;

uint8_t crc8(uint16_t value)
{
    uint8_t crc = 0xff;
    for (int byte = 1; byte >= 0; --byte) {
        crc ^= uint8_t(value >> (8 * byte));
        for (int i = 0; i < 8; ++i)
            crc = uint8_t((crc & 0x80) ? (crc << 1) ^ 0x07 : crc << 1);
    }
    return crc;
}

// Lightness of each unit, from left to right, for the band holding `number`.
std::vector<bool> unitLevels(int64_t number)
{
    std::vector<bool> light(kUnits, false);
    light[1] = light[2] = light[3] = true;
    light[54] = light[55] = light[56] = true;
    const uint32_t word = (uint32_t(number & 0xffff) << 8) | crc8(uint16_t(number & 0xffff));
    for (int i = 0; i < kDataBits; ++i) {
        const bool bit = (word >> (kDataBits - 1 - i)) & 1u;
        light[size_t(kFirstData + 2 * i)] = bit;
        light[size_t(kFirstData + 2 * i + 1)] = !bit;
    }
    return light;
}

int bandTop(int height) { return int(std::lround(height * 0.04)); }

struct Run {
    bool light;
    int start;
    int length;
};

// Decodes the band from one row of lightness values; -1 when the row does not carry it.
int64_t decodeRow(const std::vector<int>& luma, std::vector<Run>& runs)
{
    const int width = int(luma.size());
    runs.clear();
    for (int x = 0; x < width;) {
        const bool light = luma[size_t(x)] >= 128;
        int end = x + 1;
        while (end < width && (luma[size_t(end)] >= 128) == light)
            ++end;
        runs.push_back({light, x, end - x});
        x = end;
    }

    // Mean lightness of the middle half of the unit centred at `centre`.
    auto sample = [&](double centre, double unit) {
        const double half = std::max(0.5, unit / 4);
        int from = int(std::floor(centre - half + 0.5));
        int to = int(std::ceil(centre + half - 0.5));
        from = std::clamp(from, 0, width - 1);
        to = std::clamp(to, from, width - 1);
        int sum = 0;
        for (int x = from; x <= to; ++x)
            sum += luma[size_t(x)];
        return double(sum) / (to - from + 1);
    };

    for (size_t i = 0; i < runs.size(); ++i) {
        const Run& first = runs[i];
        if (!first.light || first.length < 3)
            continue;
        const double unitGuess = first.length / 3.0;
        const double expectedEnd = first.start + kSpan * unitGuess;
        for (size_t j = i + 2; j < runs.size(); ++j) {
            const Run& last = runs[j];
            const int end = last.start + last.length;
            if (end > expectedEnd + 3 * unitGuess)
                break;
            if (!last.light || end < expectedEnd - 3 * unitGuess)
                continue;
            if (std::abs(last.length - first.length) > 0.4 * first.length + 1)
                continue;
            const double unit = double(end - first.start) / kSpan;
            auto levelOf = [&](int k) { return sample(first.start + (k - 1 + 0.5) * unit, unit); };

            double lightSum = 0, darkSum = 0;
            for (int k : {1, 2, 3, 54, 55, 56})
                lightSum += levelOf(k);
            for (int k : {4, 53})
                darkSum += levelOf(k);
            const double lightMean = lightSum / 6, darkMean = darkSum / 2;
            const double contrast = lightMean - darkMean;
            if (contrast < 80)
                continue;
            const double middle = (lightMean + darkMean) / 2;
            bool guardsHold = true;
            for (int k : {1, 2, 3, 54, 55, 56})
                guardsHold = guardsHold && levelOf(k) > middle;
            for (int k : {4, 53})
                guardsHold = guardsHold && levelOf(k) < middle;
            if (!guardsHold)
                continue;

            uint32_t word = 0;
            bool pairsHold = true;
            for (int b = 0; b < kDataBits && pairsHold; ++b) {
                const double a = levelOf(kFirstData + 2 * b);
                const double c = levelOf(kFirstData + 2 * b + 1);
                if (std::abs(a - c) < contrast / 3)
                    pairsHold = false;
                word = (word << 1) | (a > c ? 1u : 0u);
            }
            if (!pairsHold)
                continue;
            const uint16_t number = uint16_t(word >> 8);
            if (crc8(number) == uint8_t(word & 0xff))
                return number;
        }
    }
    return -1;
}

} // namespace

int patternBottom(int height)
{
    return bandTop(height) + std::max(6, int(std::lround(height * 0.16)));
}

void drawPattern(Canvas& canvas, int64_t number)
{
    const int top = bandTop(canvas.height);
    const int bottom = patternBottom(canvas.height);
    // A dark margin above and below keeps scenery from touching the blocks.
    const int margin = std::max(1, canvas.height / 60);
    canvas.fillRect(0, std::max(0, top - margin), canvas.width, bottom - top + 2 * margin, kDark);
    const std::vector<bool> light = unitLevels(number);
    for (int k = 0; k < kUnits; ++k) {
        const int x0 = int(std::lround(double(k) * canvas.width / kUnits));
        const int x1 = int(std::lround(double(k + 1) * canvas.width / kUnits));
        canvas.fillRect(x0, top, x1 - x0, bottom - top, light[size_t(k)] ? kLight : kDark);
    }
}

} // namespace detail

int64_t readFrameNumber(const uint8_t* pixels, int width, int height, int stride)
{
    if (!pixels || width < detail::kUnits || height < 1 || stride < width * 4)
        return -1;
    std::map<int64_t, int> votes;
    std::vector<int> luma(size_t(width), 0);
    std::vector<detail::Run> runs;
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = pixels + size_t(y) * size_t(stride);
        for (int x = 0; x < width; ++x) {
            const uint32_t p = uint32_t(row[4 * x]) | uint32_t(row[4 * x + 1]) << 8 | uint32_t(row[4 * x + 2]) << 16;
            const int r = int((p >> 16) & 0xff), g = int((p >> 8) & 0xff), b = int(p & 0xff);
            luma[size_t(x)] = (77 * r + 150 * g + 29 * b) >> 8;
        }
        const int64_t number = detail::decodeRow(luma, runs);
        if (number >= 0) {
            ++votes[number];
        } else if (votes.size() == 1 && votes.begin()->second >= 4) {
            break; // the band has been crossed, and it said one thing
        }
    }
    // Several rows must agree, and a rival reading (a damaged row passing the check by chance)
    // must be clearly outvoted; otherwise the picture says nothing for certain.
    int64_t best = -1;
    int bestVotes = 0, otherVotes = 0;
    for (const auto& [number, count] : votes) {
        if (count > bestVotes) {
            otherVotes += bestVotes;
            best = number;
            bestVotes = count;
        } else {
            otherVotes += count;
        }
    }
    if (bestVotes < 2 || otherVotes * 3 >= bestVotes)
        return -1;
    return best;
}

} // namespace velmora::testclips
