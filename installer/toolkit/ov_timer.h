// Periodic OnTimer calls on a toolkit object, through system timers on its window.
//
// All timers share one process-wide registry from identifier to timer; a tick whose
// identifier is no longer registered (already queued when Stop ran) is ignored.
#pragma once

#include <cstdint>

namespace quivera {

class OvObject;

class OvTimer {
public:
    explicit OvTimer(OvObject* owner = nullptr, std::int32_t eventNumber = 0);
    // A running timer is stopped, so no tick can reach a destroyed timer.
    ~OvTimer();
    OvTimer(const OvTimer&) = delete;
    OvTimer& operator=(const OvTimer&) = delete;

    // Nothing when already running (the interval stays). Takes the smallest free identifier.
    void Start(std::uint32_t intervalMs);
    // Nothing when not running.
    void Stop();

    bool IsRunning() const { return running_; }
    std::uint32_t Interval() const { return interval_; }
    std::uint32_t Identifier() const { return identifier_; }

    OvObject* owner;           // receives OnTimer(eventNumber); not owned
    std::int32_t eventNumber;  // tells an owner's timers apart

private:
    std::uint32_t interval_ = 0;
    bool running_ = false;
    std::uint32_t identifier_ = 0;
};

}  // namespace quivera
