// The block pattern that carries a frame's number, and its reader.
//
// One band of blocks spans the whole frame width. Across it sit 59 equal units:
//   quiet B | guard W W W B | 24 bits, each a light/dark pair | guard B W W W W | quiet B
// The 24 bits are the 16-bit number and a CRC-8 of it. Each bit is drawn as two units of opposite
// brightness (light-dark for 1, dark-light for 0), so a light run inside the data never exceeds
// two units; the three- and four-unit light runs mark the band's ends at any scale, and the reader
// measures the unit from the distance between them. The guards differ, so a band read backwards
// (a picture turned half round) fails instead of yielding another number. Deciding a bit by
// comparing its two halves needs no global threshold, which keeps the reading stable under lossy
// codecs and blur. A picture without the band fails the guards, the pairs or the CRC: -1.
#include "internal.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace velmora::testclips {
namespace detail {
namespace {

constexpr int kUnits = 59;
constexpr int kDataBits = 24;
constexpr int kFirstData = 5;               // unit index of the first data unit
constexpr int kSpan = 57;                   // units from the first guard's start to the last's end
constexpr int kLightGuard[] = {1, 2, 3, 54, 55, 56, 57};
constexpr int kDarkGuard[] = {4, 53};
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
    for (int k : kLightGuard)
        light[size_t(k)] = true;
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

// Decodes the band from one line of lightness values; -1 when the line does not carry it.
int64_t decodeLine(const std::vector<int>& luma, std::vector<Run>& runs)
{
    const int length = int(luma.size());
    runs.clear();
    for (int x = 0; x < length;) {
        const bool light = luma[size_t(x)] >= 128;
        int end = x + 1;
        while (end < length && (luma[size_t(end)] >= 128) == light)
            ++end;
        runs.push_back({light, x, end - x});
        x = end;
    }

    // Mean lightness of the pixels whose centres lie in the middle half of the unit centred at
    // `centre` (pixel x spans x .. x + 1); at least the pixel under the centre.
    auto sample = [&](double centre, double unit) {
        const double half = unit / 4;
        int from = int(std::ceil(centre - half - 0.5));
        int to = int(std::floor(centre + half - 0.5));
        if (to < from)
            from = to = int(std::floor(centre));
        from = std::clamp(from, 0, length - 1);
        to = std::clamp(to, from, length - 1);
        int sum = 0;
        for (int x = from; x <= to; ++x)
            sum += luma[size_t(x)];
        return double(sum) / (to - from + 1);
    };

    for (size_t i = 0; i < runs.size(); ++i) {
        const Run& first = runs[i];
        if (!first.light || first.length < 3)
            continue;
        // Blur and scaling move each edge of the first run by a pixel or so, and the span
        // multiplies that error; the window for the far end is wide, the checks below are not.
        const double unitGuess = first.length / 3.0;
        const double expectedEnd = first.start + kSpan * unitGuess;
        const double tolerance = kSpan * (0.12 * unitGuess + 0.7);
        for (size_t j = i + 2; j < runs.size(); ++j) {
            const Run& last = runs[j];
            const int end = last.start + last.length;
            if (end > expectedEnd + tolerance)
                break;
            if (!last.light || end < expectedEnd - tolerance)
                continue;
            const double unit = double(end - first.start) / kSpan;
            if (std::abs(first.length - 3 * unit) > 0.9 * unit + 2 || std::abs(last.length - 4 * unit) > 1.2 * unit + 2)
                continue;
            auto levelOf = [&](int k) { return sample(first.start + (k - 1 + 0.5) * unit, unit); };

            double lightSum = 0, darkSum = 0;
            for (int k : kLightGuard)
                lightSum += levelOf(k);
            for (int k : kDarkGuard)
                darkSum += levelOf(k);
            const double lightMean = lightSum / std::size(kLightGuard), darkMean = darkSum / std::size(kDarkGuard);
            const double contrast = lightMean - darkMean;
            if (contrast < 80)
                continue;
            const double middle = (lightMean + darkMean) / 2;
            bool guardsHold = true;
            for (int k : kLightGuard)
                guardsHold = guardsHold && levelOf(k) > middle;
            for (int k : kDarkGuard)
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

int lumaAt(const uint8_t* pixels, int stride, int x, int y)
{
    const uint8_t* p = pixels + size_t(y) * size_t(stride) + size_t(x) * 4; // bytes B, G, R, A
    return (77 * p[2] + 150 * p[1] + 29 * p[0]) >> 8;
}

// Reads lines across the picture in one direction: rows or columns, forwards or backwards.
int64_t readInDirection(const uint8_t* pixels, int width, int height, int stride, bool columns, bool backwards)
{
    const int lines = columns ? width : height;
    const int length = columns ? height : width;
    if (length < kUnits)
        return -1;
    std::map<int64_t, int> votes;
    std::vector<int> luma(size_t(length), 0);
    std::vector<Run> runs;
    for (int line = 0; line < lines; ++line) {
        for (int i = 0; i < length; ++i) {
            const int along = backwards ? length - 1 - i : i;
            luma[size_t(i)] = columns ? lumaAt(pixels, stride, line, along) : lumaAt(pixels, stride, along, line);
        }
        const int64_t number = decodeLine(luma, runs);
        if (number >= 0) {
            ++votes[number];
        } else if (votes.size() == 1 && votes.begin()->second >= 4) {
            break; // the band has been crossed, and it said one thing
        }
    }
    // Several lines must agree, and a rival reading (a damaged line passing the check by chance)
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

PatternReading readPattern(const uint8_t* pixels, int width, int height, int stride)
{
    if (!pixels || width < 1 || height < 1 || stride < width * 4)
        return {};
    // Upright first: the usual case costs one pass over the rows.
    struct Direction { bool columns, backwards; int rotation; };
    for (const Direction d : {Direction{false, false, 0}, Direction{true, false, 90}, Direction{false, true, 180},
                              Direction{true, true, 270}}) {
        const int64_t number = detail::readInDirection(pixels, width, height, stride, d.columns, d.backwards);
        if (number >= 0)
            return {number, d.rotation};
    }
    return {};
}

int64_t readFrameNumber(const uint8_t* pixels, int width, int height, int stride)
{
    return readPattern(pixels, width, height, stride).number;
}

} // namespace velmora::testclips
