/*
 * Keeps, per thread, a pointer to the tally that guarded endings go into. GuardEndingScope
 * installs a tally and puts the previous one back, and CountGuardEnding adds each outcome to
 * whatever tally is current.
 */
#include "common/crashreport/guard_endings.h"

namespace quivera {

namespace {
// Starts null on every thread, so an ending on a thread that opened no scope is returned but
// counted nowhere.
thread_local GuardEndingTally* tCurrentTally = nullptr;
}  // namespace

GuardEndings GuardEndingTally::Counts() const noexcept {
    return GuardEndings{outOfMemory_.load(), faults_.load()};
}

void GuardEndingTally::Count(GuardOutcome outcome) noexcept {
    if (outcome == GuardOutcome::kOutOfMemory) ++outOfMemory_;
    if (outcome == GuardOutcome::kFault) ++faults_;
}

GuardEndingTally* CurrentGuardEndingTally() noexcept {
    return tCurrentTally;
}

GuardEndingScope::GuardEndingScope(GuardEndingTally* tally) noexcept : previous_(tCurrentTally) {
    tCurrentTally = tally;
}

GuardEndingScope::~GuardEndingScope() {
    tCurrentTally = previous_;
}

GuardOutcome CountGuardEnding(GuardOutcome outcome) noexcept {
    if (GuardEndingTally* tally = tCurrentTally) tally->Count(outcome);
    return outcome;
}

}  // namespace quivera
