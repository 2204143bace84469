// How the renderer runs its passes: every band of a pass must succeed, or the frame fails.
//
// A band that faults or throws has already written its crash report (the scheduler's
// guard); its rows hold whatever the buffer held before. So the pass stops the frame:
// RunPass throws PassFailure on the render thread, and RenderHaze clears the output and
// reports the failure instead of passing those rows on. A band that ran out of memory
// stops the frame too, but it is no crash: RunPass throws BandOutOfMemory, a
// std::bad_alloc, which RenderHaze lets leave after clearing the output, as an allocation
// failure on the render thread would. Each run counts only its own bands, so a frame
// rendered beside others learns only what became of its own.
#pragma once

#include <cstdint>
#include <new>

#include "effect/render/schedule/band_scheduler.h"

namespace quivera {

struct PassFailure {};

struct BandOutOfMemory : std::bad_alloc {
    const char* what() const noexcept override { return "a band ran out of memory"; }
};

inline void RunPass(const WorkItem& item, std::int32_t rowCount) {
    switch (RunBandsForOutcome(item, rowCount)) {
        case BandsOutcome::kSucceeded:
            return;
        case BandsOutcome::kOutOfMemory:
            throw BandOutOfMemory{};
        case BandsOutcome::kFailed:
            break;
    }
    throw PassFailure{};
}

}  // namespace quivera
