// Stand-in guard of the native development build: escaping C++ exceptions are reported
// on standard error. Hardware faults are left to the sanitizers and the debugger.
#include <cstdio>
#include <exception>

#include "crash_report.h"
#include "guard.h"

bool RunGuarded(GuardBody body, void* argument) noexcept {
    try {
        body(argument);
        return true;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: unhandled exception: %s\n", kCrashReportIdentity.name, e.what());
    } catch (...) {
        std::fprintf(stderr, "%s: unhandled exception\n", kCrashReportIdentity.name);
    }
    std::fflush(stderr);
    return false;
}
