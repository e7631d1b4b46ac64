/*
 * Checks the panel's number conversions without opening a window: frame counts to time codes,
 * doubles to 32-bit integers, and the text of number boxes to doubles and back. Each test runs a
 * table of inputs with their expected results, and the last one feeds the writer's output to the
 * reader, so the two must agree on separator and exponent.
 */
#include "common/errorreport.h"
#include "app/main.h"
#include "playback/panel_numbers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

using namespace velmora::panel;

TEST(FramesToTimeCode, CountsTwentyFiveFramesToTheSecond)
{
    // 89999 frames are 3599 seconds and 24 frames, one short of the hour. Hours neither wrap at 24
    // nor stop at two digits: the largest int32_t is 85899345 seconds and 22 frames, or 23860
    // hours, 55 minutes, 45 seconds.
    const struct { int32_t frames; const char* text; } cases[] = {
        {0, "00:00:00:00"},         {24, "00:00:00:24"},         {25, "00:00:01:00"},
        {1500, "00:01:00:00"},      {89999, "00:59:59:24"},      {90000, "01:00:00:00"},
        {9000000, "100:00:00:00"},  {300, "00:00:12:00"},        {274, "00:00:10:24"},
        {std::numeric_limits<int32_t>::max(), "23860:55:45:22"},
        // Integer division truncates toward zero: a negative count gives negative fields.
        {-1, "00:00:00:-01"},       {-26, "00:00:-01:-01"},
    };
    for (const auto& c : cases) EXPECT_EQ(FramesToTimeCode(c.frames), QString::fromLatin1(c.text)) << c.frames;
}

TEST(ClipFrameRateRounding, HalvesGoToTheEvenNeighbour)
{
    // The halves here are exact in binary, so they are true ties: 0.5 and 2.5 go down to 0 and 2,
    // 1.5 goes up to 2. 24.49999 is no tie and goes to 24.
    const struct { double rate; int32_t rounded; } cases[] = {
        {12.5, 12}, {13.5, 14}, {29.97, 30}, {23.976, 24}, {0.4, 0}, {0.5, 0}, {1.5, 2}, {2.5, 2},
        {300.0 / 10.0, 30}, {30000.0 / 1001.0, 30}, {59.94, 60}, {119.5, 120}, {120.5, 120}, {24.49999, 24},
    };
    for (const auto& c : cases) EXPECT_EQ(roundToInt32(c.rate, "Frame rate"), c.rounded) << c.rate;
}

TEST(ClipFrameRateRounding, ValuesBeyondTheIntegerRangeAreErrors)
{
    // 3e9 is above 2147483647, the largest int32_t; NaN and infinity have no integer value at all.
    EXPECT_THROW(roundToInt32(3e9, "Frame rate"), VelmoraError);
    EXPECT_THROW(roundToInt32(std::nan(""), "Frame rate"), VelmoraError);
    EXPECT_THROW(truncToInt32(std::numeric_limits<double>::infinity(), "Frame count"), VelmoraError);
    EXPECT_EQ(truncToInt32(274.75, "Frame count"), 274);
    // The product is about 274.75: truncation gives 274 where rounding would give 275.
    EXPECT_EQ(truncToInt32(10.99 * 25, "Frame count"), 274);
}

TEST(BoxNumbers, ReadsSignDigitsSeparatorAndExponentWithTheUsersSeparator)
{
    // Too small and too large differ: 1e-400 underflows to 0 and is accepted, 1e400 overflows and
    // is not a number. A separator needs digits on both sides, and only the one passed in counts.
    const struct { const char* text; const char* separator; std::optional<double> value; } cases[] = {
        {"25", ".", 25.0},        {"  25 ", ".", 25.0},     {"\t+2.5", ".", 2.5},     {"-3", ".", -3.0},
        {"1e3", ".", 1000.0},     {"1E-2", ".", 0.01},      {"2.5e+1", ".", 25.0},    {"2,5", ",", 2.5},
        {"0", ".", 0.0},          {"1e-400", ".", 0.0},     {"007", ".", 7.0},
        // Not numbers: the box then counts as 1.
        {"", ".", std::nullopt},      {"   ", ".", std::nullopt},   {"abc", ".", std::nullopt},
        {"2,5", ".", std::nullopt},   {"2.5", ",", std::nullopt},   {"5.", ".", std::nullopt},
        {".5", ".", std::nullopt},    {"1e", ".", std::nullopt},    {"1e+", ".", std::nullopt},
        {"1e400", ".", std::nullopt}, {"0x10", ".", std::nullopt},  {"inf", ".", std::nullopt},
        {"nan", ".", std::nullopt},   {"2 5", ".", std::nullopt},   {"--2", ".", std::nullopt},
        {"25fps", ".", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto got = parseBoxNumber(QString::fromLatin1(c.text), QString::fromLatin1(c.separator));
        EXPECT_EQ(got.has_value(), c.value.has_value()) << '"' << c.text << '"';
        // Both sides must hold a value before either is read; a mismatch has already been reported
        // by the check above.
        if (got && c.value) {
            EXPECT_DOUBLE_EQ(*got, *c.value) << '"' << c.text << '"';
        }
    }
    EXPECT_EQ(boxNumberOrOne("abc", "."), 1.0);
    EXPECT_EQ(boxNumberOrOne("", "."), 1.0);
}

TEST(BoxNumbers, WritesGeneralFormatWithoutTrailingZeros)
{
    // At most 15 significant digits are written, which hides the binary error of 0.1 + 0.2 and
    // still keeps 123456789012345 whole.
    const struct { double value; const char* separator; const char* text; } cases[] = {
        {26.0, ".", "26"},  {24.0, ",", "24"},  {2.5, ",", "2,5"},  {2.5, ".", "2.5"},  {0.1 + 0.2, ".", "0.3"},
        {1.0 / 3.0, ".", "0.333333333333333"},  {-1.0, ".", "-1"},  {123456789012345.0, ".", "123456789012345"},
        {1e20, ".", "1e+20"},   {0.0001, ",", "0,0001"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(formatBoxNumber(c.value, QString::fromLatin1(c.separator)), QString::fromLatin1(c.text)) << c.value;
}

TEST(BoxNumbers, WrittenNumbersReadBack)
{
    for (const double x : {26.0, 2.5, 1.0 / 3.0, 1e20, 0.0001, -7.25})
        for (const char* separator : {".", ","}) {
            const auto back = parseBoxNumber(formatBoxNumber(x, separator), separator);
            ASSERT_TRUE(back.has_value()) << x;
            // The tolerance grows with the number, since digits after the fifteenth are lost in
            // writing: 1/3 comes back about 3e-16 lower, well within 3e-15.
            EXPECT_NEAR(*back, x, std::fabs(x) * 1e-14) << x;
        }
}
