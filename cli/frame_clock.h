// Which frames a run renders and when: the frame numbers of the range and the host's
// clock (time, step and scale of every frame).
#pragma once

#include "cli/failure.h"
#include "cli/footage_source.h"
#include "cli/options.h"
#include "effect/shell/ae/ae_host.h"

namespace quivera {

// The host's clock for a frame rate: frame N starts at N * step ticks of `scale` per
// second, in hundredths of a frame for whole rates and in the ratio's own units otherwise.
struct TimeBase {
    A_u_long scale;
    A_long step;
};

struct FramePlan {
    FrameRate rate;        // of the output movie
    long long first = 0;   // the number of the first frame
    long long frames = 0;  // how many
    TimeBase clock{};
    long long firstTime = 0;  // in ticks of clock.scale

    long long Number(long long k) const { return first + k; }
    // The host's time of the k-th frame of the range; the plan guarantees it fits.
    A_long TimeOf(long long k) const { return static_cast<A_long>(firstTime + k * clock.step); }
};

// The range the options and the input's frames give, on a clock that holds every frame
// of it. False (exit code 2) for an empty range, a sequence without a frame-number
// pattern in its output, or frames beyond the host's 32-bit clock.
bool PlanFrames(const Options& options, const FrameSource& input, FramePlan& plan,
                Failure& failure);

}  // namespace quivera
