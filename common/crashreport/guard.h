// Exception guards around risky code: host commands, render work items and threads.
//
// On Windows the guard is frame-based structured exception handling: it sees only what
// escapes the guarded body, never a fault that code deeper in the call chain handles
// itself. Hardware faults (access violations, division by zero, ...) and escaping C++
// exceptions both end in WriteCrashReport and make the guard report failure.
//
// Natively (Linux) the guard is a stand-in for development builds: it catches escaping
// C++ exceptions and reports them on standard error.
#pragma once

#include <type_traits>
#include <utility>

#ifdef _WIN32
#include <windows.h>
#endif

using GuardBody = void (*)(void* argument);

// Runs body(argument) under the crash guard. Returns true when the body completed,
// false when an exception escaped it (after the crash report was written).
bool RunGuarded(GuardBody body, void* argument) noexcept;

template <class Function>
bool RunGuarded(Function&& function) noexcept {
    using F = std::remove_reference_t<Function>;
    return RunGuarded([](void* p) { (*static_cast<F*>(p))(); }, static_cast<void*>(&function));
}

#ifdef _WIN32
// The filter decides, like an __except expression: EXCEPTION_EXECUTE_HANDLER (1) ends the
// body and makes the call return false; EXCEPTION_CONTINUE_SEARCH (0) lets the exception
// travel on to outer handlers. An escaping C++ exception is offered to the filter once
// and always ends the body.
using GuardFilter = LONG(WINAPI*)(EXCEPTION_POINTERS* pointers);
bool RunGuardedWithFilter(GuardBody body, void* argument, GuardFilter filter) noexcept;

template <class Function>
bool RunGuardedWithFilter(Function&& function, GuardFilter filter) noexcept {
    using F = std::remove_reference_t<Function>;
    return RunGuardedWithFilter([](void* p) { (*static_cast<F*>(p))(); },
                                static_cast<void*>(&function), filter);
}
#endif
