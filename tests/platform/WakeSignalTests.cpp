// The wake signal a sender thread sleeps on: posts are counted, none is lost, a post wakes a
// thread that waits for one.
#include <gtest/gtest.h>

#include "platform/WakeSignal.h"

#include <thread>

using qarn::platform::WakeSignal;

TEST (WakeSignal, KeepsEveryPostForTheNextWaitAndTimesOutWithoutOne)
{
    WakeSignal signal;
    EXPECT_FALSE (signal.wait (0)) << "nothing posted";

    signal.post();
    signal.post();
    EXPECT_TRUE (signal.wait (0));
    EXPECT_TRUE (signal.wait (0)) << "two posts wake two waits";
    EXPECT_FALSE (signal.wait (1)) << "and no more";
}

TEST (WakeSignal, APostFromAnotherThreadEndsAWaitLongBeforeItsBound)
{
    // Whether the post comes before the wait begins or while it sleeps, the wait ends with it;
    // a lost post would hold the test for the whole minute and fail it.
    for (int round = 0; round < 50; ++round)
    {
        WakeSignal signal;
        bool woken = false;
        std::thread sleeper ([&]
                             { woken = signal.wait (60 * 1000); });
        signal.post();
        sleeper.join();
        ASSERT_TRUE (woken) << "round " << round;
    }
}
