// The stop signal: a flag read like an atomic, whose request wakes every registered waiter.

#include "model/StopSignal.h"

#include "tests/support/Eventually.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

using namespace std::chrono_literals;

TEST(StopSignalTest, ARequestWakesEveryRegisteredWaiterEachTime) {
    StopSignal signal;
    int first = 0;
    int second = 0;
    {
        const StopSignal::Registration a = signal.OnRequest([&] { ++first; });
        const StopSignal::Registration b = signal.OnRequest([&] { ++second; });
        signal = true;
        EXPECT_TRUE(signal);
        // Raised already: a second request still wakes (a user's Stop for a run that gave up by itself).
        EXPECT_EQ(signal.Request(), 2U);
        signal = false;
        EXPECT_FALSE(signal.load());
    }
    signal.Request(); // the registrations are gone
    EXPECT_EQ(first, 2);
    EXPECT_EQ(second, 2);
    EXPECT_EQ(signal.Requests(), 3U);
}

TEST(StopSignalTest, AWaitEndsAtTheRequestOrItsDeadline) {
    StopSignal exit;
    StopSignal stop;
    StopWait timesOut;
    timesOut.Watch(&stop);
    EXPECT_FALSE(timesOut.Until(StopWait::Clock::now() + 10ms));

    StopWait wait;
    wait.Watch(&stop);
    wait.Watch(&exit);
    std::thread requester([&] { exit.Request(); });
    // An hour, never waited out: only the request can end it.
    EXPECT_TRUE(wait.Until(StopWait::Clock::now() + 1h));
    requester.join();
}

} // namespace
