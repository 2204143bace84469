/*
 * Builds toolkit timers on system timers. Start registers the OvTimer under a free identifier in a
 * process-wide map and arms a system timer. Its callback looks the identifier up and calls the
 * owner's OnTimer with eventNumber. Stop erases the entry before killing the system timer.
 */
#include "installer/toolkit/ov_timer.h"

#include <windows.h>

#include <map>
#include <mutex>

#include "installer/toolkit/ov_object.h"

namespace quivera {

namespace {

// The registry is the one piece of toolkit state other threads may reach; the mutex is
// held only around map accesses, never across a system call or OnTimer.
struct TimerRegistry {
    std::mutex mutex;
    std::map<std::uint32_t, OvTimer*> timers;
};

TimerRegistry& Registry() {
    static TimerRegistry registry;
    return registry;
}

// Only the lookup holds the lock; OnTimer runs after release, so an OnTimer that starts or stops
// timers cannot deadlock on the mutex.
void CALLBACK TimerProc(HWND, UINT message, UINT_PTR identifier, DWORD) {
    if (message != WM_TIMER) return;
    OvTimer* timer = nullptr;
    {
        TimerRegistry& registry = Registry();
        std::lock_guard<std::mutex> lock(registry.mutex);
        const auto it = registry.timers.find(static_cast<std::uint32_t>(identifier));
        if (it != registry.timers.end()) timer = it->second;
    }
    if (timer && timer->owner) timer->owner->OnTimer(timer->eventNumber);
}

}  // namespace

OvTimer::OvTimer(OvObject* timerOwner, std::int32_t number)
    : owner(timerOwner), eventNumber(number) {}

OvTimer::~OvTimer() {
    Stop();
}

void OvTimer::Start(std::uint32_t intervalMs) {
    if (running_) return;
    interval_ = intervalMs;
    {
        TimerRegistry& registry = Registry();
        std::lock_guard<std::mutex> lock(registry.mutex);
        // Identifiers start at 1 and fill gaps: with 1 and 3 taken, the next timer gets 2.
        std::uint32_t identifier = 1;
        while (registry.timers.count(identifier)) ++identifier;
        registry.timers[identifier] = this;
        identifier_ = identifier;
    }
    SetTimer(owner ? owner->window : nullptr, identifier_, interval_, &TimerProc);
    running_ = true;
}

void OvTimer::Stop() {
    if (!running_) return;
    {
        TimerRegistry& registry = Registry();
        std::lock_guard<std::mutex> lock(registry.mutex);
        registry.timers.erase(identifier_);
    }
    KillTimer(owner ? owner->window : nullptr, identifier_);
    running_ = false;
}

}  // namespace quivera
