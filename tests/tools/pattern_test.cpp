// The frame-number pattern read straight from rendered pictures, without any codec.
#include "clipdecode.h"
#include "clipmaker.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

namespace {

using velmora::testclips::ClipSpec;
using velmora::testclips::readFrameNumber;
using velmora::testsupport::Rgb32Image;

Rgb32Image render(int width, int height, int64_t number, bool demo = false)
{
    ClipSpec recipe;
    recipe.width = width;
    recipe.height = height;
    recipe.frames = 70000;
    recipe.demo = demo;
    Rgb32Image image(width, height, 0);
    velmora::testclips::renderFrame(recipe, number, reinterpret_cast<uint32_t*>(image.bytes.data()), image.stride);
    return image;
}

int64_t read(const Rgb32Image& image) { return readFrameNumber(image.data(), image.width, image.height, image.stride); }

TEST(Pattern, ReadsEveryNumberAtEverySize)
{
    struct Size { int width, height; };
    for (const Size size : {Size{160, 120}, Size{320, 240}, Size{640, 360}, Size{1920, 1080}}) {
        const bool large = size.width > 1000;
        for (const int64_t number : {0, 1, 2, 9, 10, 99, 255, 256, 1000, 12345, 65534, 65535}) {
            if (large && number != 12345 && number != 65535) // these cost the most; two suffice
                continue;
            SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height) + " #" + std::to_string(number));
            const Rgb32Image image = render(size.width, size.height, number);
            EXPECT_EQ(read(image), number);
            // As a widget shows it: scaled and placed on a lighter or darker surround.
            const Rgb32Image bigger = velmora::testsupport::scaled(image, image.width * 2, image.height * 2, true);
            EXPECT_EQ(read(velmora::testsupport::letterboxed(bigger, bigger.width + 90, bigger.height + 60, 37, 21, 0xffeeeeeeu)), number);
            const Rgb32Image odd = velmora::testsupport::scaled(image, image.width * 3 / 2, image.height * 3 / 2 + 7, false);
            EXPECT_EQ(read(velmora::testsupport::letterboxed(odd, odd.width + 10, odd.height + 80, 5, 40, 0xff000000u)), number);
        }
    }
}

TEST(Pattern, PicturesWithoutThePatternReadNothing)
{
    std::mt19937 random(7);
    Rgb32Image noise(640, 480, 0);
    for (auto& byte : noise.bytes)
        byte = uint8_t(random());
    // Stripes at random widths: as close to a band as chance gets.
    Rgb32Image stripes(640, 480, 0);
    for (int x = 0; x < stripes.width;) {
        const int w = 4 + int(random() % 20);
        const uint32_t colour = (x / 7) % 2 ? 0xffffffffu : 0xff000000u;
        for (int y = 0; y < stripes.height; ++y)
            for (int i = x; i < std::min(stripes.width, x + w); ++i)
                std::memcpy(&stripes.bytes[size_t(y) * size_t(stripes.stride) + size_t(i) * 4], &colour, 4);
        x += w;
    }
    // A clip picture whose band rows are painted over.
    Rgb32Image covered = render(320, 240, 42);
    for (int y = 0; y < 70; ++y)
        std::memset(&covered.bytes[size_t(y) * size_t(covered.stride)], 0x40, size_t(covered.stride));

    // The demo clip shows a scene and its number in digits, but no band.
    for (const int64_t number : {0, 1, 137})
        EXPECT_EQ(read(render(640, 360, number, true)), -1) << number;

    EXPECT_EQ(read(Rgb32Image(320, 240, 0xff000000u)), -1);
    EXPECT_EQ(read(Rgb32Image(320, 240, 0xff808080u)), -1);
    EXPECT_EQ(read(Rgb32Image(320, 240, 0xffffffffu)), -1);
    EXPECT_EQ(read(noise), -1);
    EXPECT_EQ(read(stripes), -1);
    EXPECT_EQ(read(covered), -1);
    EXPECT_EQ(read(Rgb32Image(20, 10, 0xff000000u)), -1);
    EXPECT_EQ(readFrameNumber(nullptr, 320, 240, 1280), -1);
}

// Turned pictures (a player honouring rotation metadata) read as well, and say how they are turned;
// the guards differ at each end, so a band read backwards never passes for another number.
TEST(Pattern, TurnedPicturesReadWithTheirTurn)
{
    for (const int64_t number : {0, 5, 4242, 65535}) {
        const Rgb32Image upright = render(320, 240, number);
        for (const int turn : {0, 90, 180, 270}) {
            const Rgb32Image turned = velmora::testsupport::rotated(upright, turn);
            const auto reading = velmora::testclips::readPattern(turned.data(), turned.width, turned.height, turned.stride);
            EXPECT_EQ(reading.number, number) << "turned " << turn;
            EXPECT_EQ(reading.rotation, turn) << "number " << number;
        }
    }
}

// A band with one bit turned over is still a well-formed band; the check must refuse it rather
// than report a neighbouring number.
TEST(Pattern, AnyOneDamagedBitReadsNothing)
{
    constexpr int width = 590; // ten pixels to a unit
    for (const int64_t number : {0, 1, 777, 65535}) {
        const Rgb32Image clean = render(width, 240, number);
        ASSERT_EQ(read(clean), number);
        for (int bit = 0; bit < 24; ++bit) {
            Rgb32Image damaged = clean;
            for (int y = 0; y < damaged.height; ++y)
                for (int unit : {5 + 2 * bit, 6 + 2 * bit})
                    for (int x = unit * 10; x < unit * 10 + 10; ++x) {
                        uint8_t* p = &damaged.bytes[size_t(y) * size_t(damaged.stride) + size_t(x) * 4];
                        if (p[0] == 0 || p[0] == 255) // only the band's pure black and white
                            p[0] = p[1] = p[2] = uint8_t(255 - p[0]);
                    }
            EXPECT_EQ(read(damaged), -1) << "number " << number << ", bit " << bit;
        }
    }
}

} // namespace
