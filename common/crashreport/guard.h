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

#include <atomic>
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

// How many guarded bodies ended by running out of memory and by a fault.
struct GuardEndings {
    std::uint32_t outOfMemory;
    std::uint32_t faults;
};

// The endings of the guarded bodies run for one piece of work (a host command) on
// whichever threads run them: its own thread and the workers it hands bands to. Several
// commands may run at once, each with its own tally, so none counts another's endings.
class GuardEndingTally {
public:
    GuardEndings Counts() const noexcept;
    void Count(GuardOutcome outcome) noexcept;

private:
    std::atomic<std::uint32_t> outOfMemory_{0};
    std::atomic<std::uint32_t> faults_{0};
};

// The tally the code on this thread works for (null: none). A guarded body's ending is
// counted in the tally current on its thread when it ends.
GuardEndingTally* CurrentGuardEndingTally() noexcept;

// Makes `tally` this thread's current tally for the scope's life, then restores the one
// before: a command opens one for its own thread, and a worker opens the tally of the
// thread that handed it a band around that band.
class GuardEndingScope {
public:
    explicit GuardEndingScope(GuardEndingTally* tally) noexcept;
    ~GuardEndingScope();
    GuardEndingScope(const GuardEndingScope&) = delete;
    GuardEndingScope& operator=(const GuardEndingScope&) = delete;

private:
    GuardEndingTally* previous_;
};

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
