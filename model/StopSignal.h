#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <iterator>
#include <list>
#include <mutex>

// A flag that one thread raises and others wait on: an entry's stop, the program's exit.
//
// Reading it is one atomic load, so a loop may look at it as often as it likes. A thread that sleeps until
// something happens (libcurl's poll, the wait after a failure) registers a wake-up instead of waking up now and
// then to look: Request calls every registered wake-up, so every waiting transfer ends its wait at once.
// Reads and writes look like those of a std::atomic<bool>; setting it to true is a Request.
class StopSignal final {
public:
    // Unregisters its wake-up on destruction; once that returns, the wake-up is not running and never runs again.
    class Registration final {
    public:
        Registration() = default;
        ~Registration();
        Registration(Registration&& other) noexcept;
        Registration& operator=(Registration&& other) noexcept;
        Registration(const Registration&) = delete;
        Registration& operator=(const Registration&) = delete;

    private:
        friend class StopSignal;
        using Entry = std::list<std::function<void()>>::iterator;
        Registration(const StopSignal* signal, Entry entry) : m_signal(signal), m_entry(entry) {}
        void Release() noexcept;

        const StopSignal* m_signal = nullptr;
        Entry m_entry{};
    };

    StopSignal() = default;
    StopSignal(const StopSignal&) = delete;
    StopSignal& operator=(const StopSignal&) = delete;

    bool load(std::memory_order order = std::memory_order_seq_cst) const noexcept { return m_requested.load(order); }
    // The flag alone, for a reader that takes a plain atomic flag.
    const std::atomic<bool>& Flag() const noexcept { return m_requested; }
    operator bool() const noexcept { return load(); } // NOLINT(google-explicit-constructor): reads like the flag
    // true raises the signal (see Request); false lowers it without waking anyone.
    void store(bool requested) noexcept;
    StopSignal& operator=(bool requested) noexcept {
        store(requested);
        return *this;
    }

    // Raises the signal and wakes every registered waiter, also when it was raised already (a user's Stop for a
    // run that has given up on its own). Returns the count of requests so far, this one included.
    std::uint64_t Request() noexcept;
    // How many requests there have been; a waiter notes it before it waits and ends at a higher count.
    std::uint64_t Requests() const noexcept { return m_requests.load(); }

    // Registers wake, to be called (on the requesting thread, so it must be quick and must not throw) at every
    // Request for as long as the registration lives.
    [[nodiscard]] Registration OnRequest(std::function<void()> wake) const;

private:
    std::atomic<bool> m_requested{false};
    std::atomic<std::uint64_t> m_requests{0};
    mutable std::mutex m_wakeLock;
    mutable std::list<std::function<void()>> m_wakes;
};

// A sleep that ends early when any of the signals it watches is requested: a condition variable, woken by the
// signals' wake-ups, not a loop of short sleeps.
class StopWait final {
public:
    using Clock = std::chrono::steady_clock;

    // Wakes on every request of signal from now on; a null signal is skipped.
    void Watch(const StopSignal* signal);
    // Sleeps until deadline or a request of a watched signal (also one that came between Watch and here);
    // true when a request ended it.
    bool Until(Clock::time_point deadline);

private:
    void Wake() noexcept;

    std::mutex m_lock;
    std::condition_variable m_woken;
    bool m_requested = false;
    std::list<StopSignal::Registration> m_registrations;
};
