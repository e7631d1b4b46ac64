/*
 * Maps between stream ticks, exact fractions of a second and frame numbers. ofTicks turns a tick
 * of one clip into a reduced fraction, floorTicks turns that into ticks of another clip's time
 * base, and frameAt finds the frame holding that tick. The fractions are multiplied in 128 bits
 * and clamped to 64 on the way back. The table of starts must rise, since frameAt searches it by
 * bisection.
 */
#include "media/frame_times.h"

#include <algorithm>
#include <stdexcept>

namespace velmora::media {

namespace {

using Wide = __int128;

// Rounded towards minus infinity, as the time rule needs for times before a clip's start.
Wide floorDivide(Wide a, Wide b)
{
    Wide q = a / b;
    // Division truncates towards zero, so an inexact negative quotient is one too high: -7 / 2
    // gives -3, corrected to -4.
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

Wide greatestDivisor(Wide a, Wide b)
{
    if (a < 0) a = -a;
    while (b != 0) {
        const Wide r = a % b;
        a = b;
        b = r;
    }
    return a;
}

// Saturates at the 64-bit limits instead of wrapping round.
int64_t narrow(Wide v)
{
    constexpr Wide kMax = INT64_MAX;
    constexpr Wide kMin = INT64_MIN;
    return static_cast<int64_t>(std::clamp(v, kMin, kMax));
}

} // namespace

ExactTime ExactTime::ofTicks(int64_t ticks, TimeBase base)
{
    if (base.num <= 0 || base.den <= 0) throw std::invalid_argument("a time base must be positive");
    Wide num = Wide{ticks} * base.num;
    Wide den = base.den;
    // 3003 ticks of 1/90000 share the divisor 3 and become 1001/30000. Zero ticks reduce to 0/1,
    // so the memberwise equality holds for equal times from different bases.
    const Wide divisor = greatestDivisor(num, den);
    if (divisor > 1) {
        num /= divisor;
        den /= divisor;
    }
    ExactTime t;
    t.num_ = narrow(num);
    t.den_ = narrow(den);
    return t;
}

int64_t ExactTime::floorTicks(TimeBase base) const
{
    // (num / den) / (base.num / base.den)
    return narrow(floorDivide(Wide{num_} * base.den, Wide{den_} * base.num));
}

ExactTime ExactTime::operator-() const
{
    ExactTime t;
    t.num_ = -num_;
    t.den_ = den_;
    return t;
}

std::strong_ordering operator<=>(const ExactTime& a, const ExactTime& b)
{
    // Cross-multiplying keeps the order because both denominators are positive.
    return Wide{a.num_} * b.den_ <=> Wide{b.num_} * a.den_;
}

FrameTimes::FrameTimes(TimeBase base, std::shared_ptr<const std::vector<int64_t>> starts, int64_t endTick)
    : base_(base), starts_(std::move(starts)), endTick_(endTick)
{
    if (!starts_ || starts_->empty()) {
        endTick_ = 0;
        return;
    }
    // A last frame lasts at least a tick: every frame has a span of its own.
    endTick_ = std::max(endTick_, starts_->back() + 1);
}

FrameTimes FrameTimes::regular(TimeBase base, int64_t count, int64_t frameTicks)
{
    // At least one tick each, so that the starts rise strictly.
    frameTicks = std::max<int64_t>(frameTicks, 1);
    auto starts = std::make_shared<std::vector<int64_t>>(static_cast<size_t>(std::max<int64_t>(count, 0)));
    for (size_t n = 0; n < starts->size(); ++n) (*starts)[n] = static_cast<int64_t>(n) * frameTicks;
    return FrameTimes(base, std::move(starts), std::max<int64_t>(count, 0) * frameTicks);
}

int64_t FrameTimes::start(int64_t n) const
{
    if (empty()) return 0;
    return (*starts_)[static_cast<size_t>(std::clamp<int64_t>(n, 0, count() - 1))];
}

int64_t FrameTimes::end(int64_t n) const
{
    if (empty()) return 0;
    n = std::clamp<int64_t>(n, 0, count() - 1);
    return n + 1 < count() ? (*starts_)[static_cast<size_t>(n + 1)] : endTick_;
}

int64_t FrameTimes::frameAt(int64_t tick) const
{
    if (empty()) return 0;
    // The first start after the tick, less one: with starts 0, 3, 6, tick 3 gives frame 1. A tick
    // before 0 gives -1, clamped to frame 0.
    const auto it = std::upper_bound(starts_->begin(), starts_->end(), tick);
    return std::clamp<int64_t>(static_cast<int64_t>(it - starts_->begin()) - 1, 0, count() - 1);
}

double FrameTimes::rate() const
{
    if (empty() || endTick_ <= 0) return 0.0;
    const double seconds = static_cast<double>(endTick_) * static_cast<double>(base_.num) / static_cast<double>(base_.den);
    return static_cast<double>(count()) / seconds;
}

} // namespace velmora::media
