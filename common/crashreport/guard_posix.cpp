// Stand-in guard of the native development build: escaping C++ exceptions are reported
// on standard error. Hardware faults are left to the sanitizers and the debugger.
#include <atomic>
#include <cstdio>
#include <exception>
#include <new>

#include "crash_report.h"
#include "guard.h"

namespace {
std::atomic<std::uint32_t> gOutOfMemory{0};
std::atomic<std::uint32_t> gFaults{0};
}  // namespace

GuardEndings GuardEndingCounts() noexcept {
    return GuardEndings{gOutOfMemory.load(), gFaults.load()};
}

GuardOutcome RunGuardedWithOutcome(GuardBody body, void* argument) noexcept {
    try {
        body(argument);
        return GuardOutcome::kCompleted;
    } catch (const std::bad_alloc&) {
        ++gOutOfMemory;
        return GuardOutcome::kOutOfMemory;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: unhandled exception: %s\n", kCrashReportIdentity.name, e.what());
    } catch (...) {
        std::fprintf(stderr, "%s: unhandled exception\n", kCrashReportIdentity.name);
    }
    std::fflush(stderr);
    ++gFaults;
    return GuardOutcome::kFault;
}
