#include "common/crashreport/guard_endings.h"

#include <atomic>

namespace quivera {

namespace {
std::atomic<std::uint32_t> gOutOfMemory{0};
std::atomic<std::uint32_t> gFaults{0};
}  // namespace

GuardEndings GuardEndingCounts() noexcept {
    return GuardEndings{gOutOfMemory.load(), gFaults.load()};
}

GuardOutcome CountGuardEnding(GuardOutcome outcome) noexcept {
    if (outcome == GuardOutcome::kOutOfMemory) ++gOutOfMemory;
    if (outcome == GuardOutcome::kFault) ++gFaults;
    return outcome;
}

}  // namespace quivera
