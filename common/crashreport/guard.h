// Exception guards around risky code: host commands, render work items and threads.
//
// On Windows the guard is frame-based structured exception handling: it sees only what
// escapes the guarded body, never a fault that code deeper in the call chain handles
// itself. Hardware faults (access violations, division by zero, ...) and escaping C++
// exceptions both end in WriteCrashReport and make the guard report failure; an escaping
// std::bad_alloc ends the body too, but is no crash and writes no report.
//
// Natively (Linux) the guard is a stand-in for development builds: it catches escaping
// C++ exceptions and reports them on standard error.
#pragma once

#include <cstdint>
#include <type_traits>
#include <utility>

#ifdef _WIN32
#include <windows.h>
#endif

namespace quivera {

using GuardBody = void (*)(void* argument);

// How a guarded body ended.
enum class GuardOutcome {
    kCompleted,
    // std::bad_alloc escaped the body. Running out of memory is no crash: nothing is
    // reported, and the caller can say so to whoever may free memory and try again.
    kOutOfMemory,
    // Any other exception or a hardware fault escaped the body, after the crash report.
    kFault,
};

// Runs body(argument) under the crash guard and says how it ended.
GuardOutcome RunGuardedWithOutcome(GuardBody body, void* argument) noexcept;

// How many guarded bodies anywhere in the process have ended by running out of memory and
// by a fault. A command compares them before and after to learn what failed its work items.
struct GuardEndings {
    std::uint32_t outOfMemory;
    std::uint32_t faults;
};
GuardEndings GuardEndingCounts() noexcept;

template <class Function>
GuardOutcome RunGuardedWithOutcome(Function&& function) noexcept {
    using F = std::remove_reference_t<Function>;
    return RunGuardedWithOutcome([](void* p) { (*static_cast<F*>(p))(); },
                                 static_cast<void*>(&function));
}

// The same, true when the body completed.
inline bool RunGuarded(GuardBody body, void* argument) noexcept {
    return RunGuardedWithOutcome(body, argument) == GuardOutcome::kCompleted;
}

template <class Function>
bool RunGuarded(Function&& function) noexcept {
    return RunGuardedWithOutcome(std::forward<Function>(function)) == GuardOutcome::kCompleted;
}

#ifdef _WIN32
// The filter decides, like an __except expression: EXCEPTION_EXECUTE_HANDLER (1) ends the
// body and makes the call return false; EXCEPTION_CONTINUE_SEARCH (0) lets the exception
// travel on to outer handlers. An escaping C++ exception is offered to the filter once
// and always ends the body; std::bad_alloc is never offered (kOutOfMemory).
using GuardFilter = LONG(WINAPI*)(EXCEPTION_POINTERS* pointers);
GuardOutcome RunGuardedWithFilterOutcome(GuardBody body, void* argument,
                                         GuardFilter filter) noexcept;
inline bool RunGuardedWithFilter(GuardBody body, void* argument, GuardFilter filter) noexcept {
    return RunGuardedWithFilterOutcome(body, argument, filter) == GuardOutcome::kCompleted;
}

template <class Function>
bool RunGuardedWithFilter(Function&& function, GuardFilter filter) noexcept {
    using F = std::remove_reference_t<Function>;
    return RunGuardedWithFilter([](void* p) { (*static_cast<F*>(p))(); },
                                static_cast<void*>(&function), filter);
}
#endif

}  // namespace quivera
