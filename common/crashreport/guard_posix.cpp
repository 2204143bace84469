// Stand-in guard of the native development build: escaping C++ exceptions are reported
// on standard error. Hardware faults are left to the sanitizers and the debugger.
#include <cstdio>
#include <exception>
#include <new>

#include "common/crashreport/crash_report.h"
#include "common/crashreport/guard.h"
#include "common/crashreport/guard_endings.h"

namespace quivera {

namespace {

GuardOutcome RunBody(GuardBody body, void* argument) noexcept {
    try {
        body(argument);
        return GuardOutcome::kCompleted;
    } catch (const std::bad_alloc&) {
        return GuardOutcome::kOutOfMemory;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: unhandled exception: %s\n", kCrashReportIdentity.name, e.what());
    } catch (...) {
        std::fprintf(stderr, "%s: unhandled exception\n", kCrashReportIdentity.name);
    }
    std::fflush(stderr);
    return GuardOutcome::kFault;
}

}  // namespace

GuardOutcome RunGuardedWithOutcome(GuardBody body, void* argument) noexcept {
    return CountGuardEnding(RunBody(body, argument));
}

}  // namespace quivera
