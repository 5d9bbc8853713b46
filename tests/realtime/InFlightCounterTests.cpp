// The destructor's wait: at once when no callback runs, and for as long as one does.
#include <gtest/gtest.h>

#include "realtime/InFlightCounter.h"

#include <atomic>
#include <chrono>
#include <thread>

using qarn::realtime::InFlightCounter;

TEST (InFlightCounter, WaitReturnsAtOnceWhenNoCallbackRuns)
{
    InFlightCounter counter;
    {
        InFlightCounter::Scope callback (counter);
        EXPECT_EQ (counter.inFlight(), 1);
    }
    EXPECT_EQ (counter.waitUntilIdle(), 0);
}

TEST (InFlightCounter, WaitLastsUntilTheLastCallbackLeavesEvenPastHalfASecond)
{
    InFlightCounter counter;
    std::atomic<bool> entered { false }, release { false };

    std::thread audio ([&]
                       {
        InFlightCounter::Scope callback (counter);
        entered.store (true);
        while (! release.load())
            std::this_thread::sleep_for (std::chrono::milliseconds (1)); });
    while (! entered.load())
        std::this_thread::yield();

    std::atomic<bool> waitOver { false };
    std::thread destroying ([&]
                            {
        counter.waitUntilIdle();
        waitOver.store (true); });

    // Longer than the 500 waits of 1 ms after which an earlier design gave up.
    std::this_thread::sleep_for (std::chrono::milliseconds (700));
    EXPECT_FALSE (waitOver.load());

    release.store (true);
    audio.join();
    destroying.join();
    EXPECT_TRUE (waitOver.load());
    EXPECT_EQ (counter.inFlight(), 0);
}
