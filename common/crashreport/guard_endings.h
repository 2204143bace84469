// Counts guarded bodies' endings in the tally current on their thread (GuardEndingTally),
// for every platform's guard alike.
#pragma once

#include "common/crashreport/guard.h"

namespace quivera {

// Counts `outcome` and returns it.
GuardOutcome CountGuardEnding(GuardOutcome outcome) noexcept;

}  // namespace quivera
