#include "cli/frame_clock.h"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <numeric>
#include <string>

#include "cli/frame_pattern.h"

namespace quivera {

namespace {

TimeBase TimeBaseOf(FrameRate rate) {
    if (rate.den == 1) return TimeBase{static_cast<A_u_long>(rate.num * 100), 100};
    return TimeBase{static_cast<A_u_long>(rate.num), static_cast<A_long>(rate.den)};
}

bool IsUsable(FrameRate rate) {
    return rate.num > 0 && rate.den > 0 && rate.den <= (1 << 20) && rate.num <= 1000 * rate.den;
}

}  // namespace

bool PlanFrames(const Options& o, const FrameSource& input, FramePlan& plan, Failure& failure) {
    FrameRate rate = o.fps.num ? o.fps : input.Rate();
    if (!IsUsable(rate)) rate = FrameRate{24, 1};
    TimeBase clock = TimeBaseOf(rate);
    const double fps = static_cast<double>(rate.num) / static_cast<double>(rate.den);

    // The range: frame numbers, and the time of the first frame.
    long long present = 0, last = 0;
    const bool ranged = input.Range(present, last);
    const long long first = o.firstFrameGiven ? o.firstFrame
                            : o.startGiven    ? std::llround(o.start * fps)
                            : ranged          ? present
                                              : 0;
    // Frame numbers found on disk may be as large as 18 digits: every product and sum
    // below is checked, and a range that does not fit is beyond the host's clock.
    auto beyondClock = [&](const std::string& range) {
        return Fail(failure, ExitCode::kBadCommandLine,
                    "frames " + range + " lie beyond the host's clock at this frame rate");
    };
    long long frames = o.frames;
    if (!frames && ranged &&
        (__builtin_sub_overflow(last, first, &frames) ||
         __builtin_add_overflow(frames, 1, &frames)))
        return beyondClock(std::to_string(first) + " to " + std::to_string(last));
    if (!o.frames && !ranged) frames = 1;
    if (frames < 1)
        return Fail(failure, ExitCode::kBadCommandLine,
                    o.input + " ends at frame " + std::to_string(last) + ", before frame " +
                        std::to_string(first));
    if (frames > 1 && !IsMovie(o.output) && !HasFramePattern(o.output))
        return Fail(failure, ExitCode::kBadCommandLine,
                    "a sequence needs a frame-number pattern in --output, e.g. out.####.png");
    long long lastFrame = 0;
    if (__builtin_add_overflow(first, frames - 1, &lastFrame))
        return beyondClock("from " + std::to_string(first));
    const std::string range = std::to_string(first) + " to " + std::to_string(lastFrame);
    long long firstTime = 0;
    if (o.startGiven && !o.firstFrameGiven)
        firstTime = std::llround(o.start * static_cast<double>(clock.scale));
    else if (__builtin_mul_overflow(first, static_cast<long long>(clock.step), &firstTime))
        return beyondClock(range);
    // Times are computed in 64 bits. Where a long or late sequence would not fit the host's
    // 32-bit clock, the clock is reduced by the greatest common divisor of its scale, step
    // and first time: the times stay exactly the same (frame 2 of --start 21474.836 at 1000
    // fps landed at -21474.8 s before).
    auto fits = [&] {
        long long span = 0, end = 0;
        return firstTime > -2147483647 &&
               !__builtin_mul_overflow(frames, static_cast<long long>(clock.step), &span) &&
               !__builtin_add_overflow(std::llabs(firstTime), span, &end) && end <= 2147483647;
    };
    if (!fits() && firstTime != std::numeric_limits<long long>::min()) {
        const long long divisor = std::gcd(
            std::gcd(static_cast<long long>(clock.scale), static_cast<long long>(clock.step)),
            firstTime);
        if (divisor > 1) {
            clock.scale /= static_cast<A_u_long>(divisor);
            clock.step /= static_cast<A_long>(divisor);
            firstTime /= divisor;
        }
    }
    if (!fits()) return beyondClock(range);
    plan = FramePlan{rate, first, frames, clock, firstTime};
    return true;
}

}  // namespace quivera
