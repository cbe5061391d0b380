#pragma once

#include <chrono>
#include <functional>
#include <thread>

// Waits for something other threads make true, polling every 5 ms; false after the cap, so a fault fails the
// test instead of hanging it. The cap is generous on purpose: it is never a measure of speed.
inline bool Eventually(const std::function<bool()>& condition,
                       std::chrono::milliseconds cap = std::chrono::seconds(30)) {
    const auto deadline = std::chrono::steady_clock::now() + cap;
    while (std::chrono::steady_clock::now() < deadline) {
        if (condition()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return condition();
}
