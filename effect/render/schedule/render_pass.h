// How the renderer runs its passes: every band of a pass must succeed, or the frame fails.
//
// A band that faults or throws has already written its crash report (the scheduler's
// guard); its rows hold whatever the buffer held before. So the pass stops the frame:
// RunPass throws PassFailure on the render thread, and RenderHaze clears the output and
// reports the failure instead of passing those rows on.
#pragma once

#include <cstdint>

#include "effect/render/schedule/band_scheduler.h"

namespace quivera {

struct PassFailure {};

inline void RunPass(const WorkItem& item, std::int32_t rowCount) {
    if (!RunEveryBand(item, rowCount)) throw PassFailure{};
}

}  // namespace quivera
