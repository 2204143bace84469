// The process's count of guarded bodies that ended out of memory or by a fault, kept by
// every platform's guard alike (GuardEndingCounts reads it).
#pragma once

#include "common/crashreport/guard.h"

namespace quivera {

// Counts `outcome` and returns it.
GuardOutcome CountGuardEnding(GuardOutcome outcome) noexcept;

}  // namespace quivera
