/*
 * Raises a flag and calls the registered wake-ups under one lock, so that sleeping threads end
 * their wait. A StopWait registers Wake with each signal it watches, and Wake sets the flag that
 * Until sleeps on. Registrations point into their signal's list, so the signal must outlive them.
 */
#include "model/StopSignal.h"

#include <utility>

StopSignal::Registration::~Registration() {
    Release();
}

StopSignal::Registration::Registration(Registration&& other) noexcept
    : m_signal(std::exchange(other.m_signal, nullptr)), m_entry(other.m_entry) {}

StopSignal::Registration& StopSignal::Registration::operator=(Registration&& other) noexcept {
    if (this != &other) {
        // Without this the old wake-up would stay in its signal's list with nothing left to remove
        // it.
        Release();
        m_signal = std::exchange(other.m_signal, nullptr);
        m_entry = other.m_entry;
    }
    return *this;
}

void StopSignal::Registration::Release() noexcept {
    if (m_signal == nullptr) {
        return;
    }
    // Under the signal's lock: a Request that is calling this wake-up finishes first.
    const std::lock_guard lock(m_signal->m_wakeLock);
    m_signal->m_wakes.erase(m_entry);
    m_signal = nullptr;
}

void StopSignal::store(bool requested) noexcept {
    if (requested) {
        Request();
    } else {
        m_requested.store(false);
    }
}

std::uint64_t StopSignal::Request() noexcept {
    // Set before the wake-ups run, so a woken thread already finds the flag raised.
    m_requested.store(true);
    const std::uint64_t count = m_requests.fetch_add(1) + 1;
    const std::lock_guard lock(m_wakeLock);
    for (const auto& wake : m_wakes) {
        wake();
    }
    return count;
}

StopSignal::Registration StopSignal::OnRequest(std::function<void()> wake) const {
    const std::lock_guard lock(m_wakeLock);
    m_wakes.push_back(std::move(wake));
    return Registration(this, std::prev(m_wakes.end()));
}

void StopWait::Watch(const StopSignal* signal) {
    if (signal != nullptr) {
        m_registrations.push_back(signal->OnRequest([this] { Wake(); }));
    }
}

bool StopWait::Until(Clock::time_point deadline) {
    std::unique_lock lock(m_lock);
    // Nothing clears m_requested, so after one request every later call returns true at once.
    return m_woken.wait_until(lock, deadline, [this] { return m_requested; });
}

void StopWait::Wake() noexcept {
    {
        const std::lock_guard lock(m_lock);
        m_requested = true;
    }
    m_woken.notify_all();
}
