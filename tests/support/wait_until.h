// Waiting, with a bound, for something another thread or the system brings about.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace quivera {

// Generous: the machine may be slow, and the condition usually holds within milliseconds.
constexpr std::chrono::milliseconds kPatience = std::chrono::seconds(15);

// Checks done() every 10 ms until it holds or the time is up; returns done(). Does not
// pump messages (for threads without windows, or helpers watching a user-interface thread).
inline bool WaitUntil(const std::function<bool()>& done,
                      std::chrono::milliseconds timeout = kPatience) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

}  // namespace quivera
