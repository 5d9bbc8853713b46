// The fixed queues between threads: one slot stays free, full means dropped, order is kept.
#include <gtest/gtest.h>

#include "realtime/SpscQueue.h"

#include <cstdint>
#include <thread>

using qarn::realtime::SpscQueue;

TEST (SpscQueue, HoldsOneLessThanItsSlotsAndRefusesTheRest)
{
    SpscQueue<int, 512> queue;
    int accepted = 0;
    // Values 0 to 510 fill the 511 usable places and the last 89 pushes are refused. The free slot
    // is what tells a full queue from an empty one.
    for (int i = 0; i < 600; ++i)
        accepted += queue.tryPush (i) ? 1 : 0;

    EXPECT_EQ (accepted, 511);
    EXPECT_EQ (queue.size(), 511u);

    int value = -1;
    ASSERT_TRUE (queue.tryPop (value));
    EXPECT_EQ (value, 0) << "the oldest value leaves first";
    EXPECT_TRUE (queue.tryPush (1000)) << "a freed slot takes a value again";
    // The single pop made room for 1000 only, so the queue is full again.
    EXPECT_FALSE (queue.tryPush (1001));
}

TEST (SpscQueue, PeekLeavesTheValueAndPopOnAnEmptyQueueDoesNothing)
{
    SpscQueue<int, 4> queue;
    EXPECT_EQ (queue.peek(), nullptr);
    // A pop that moved the read position here would upset the size and the pushes that follow.
    queue.pop();
    EXPECT_EQ (queue.size(), 0u);

    ASSERT_TRUE (queue.tryPush (7));
    ASSERT_TRUE (queue.tryPush (8));
    ASSERT_NE (queue.peek(), nullptr);
    EXPECT_EQ (*queue.peek(), 7);
    EXPECT_EQ (queue.size(), 2u);
    queue.pop();
    EXPECT_EQ (*queue.peek(), 8);
}

TEST (SpscQueue, ConsumerOnAnotherThreadGetsEveryAcceptedValueInOrder)
{
    SpscQueue<std::uint32_t, 64> queue;
    constexpr std::uint32_t count = 100000;

    std::thread producer ([&]
                          {
        // The header has no increment: n moves on only after an accepted push, so a refused value
        // is tried again and none is lost.
        for (std::uint32_t n = 1; n <= count;)
            if (queue.tryPush (n))
                ++n;
            else
                std::this_thread::yield(); });

    std::uint32_t expected = 1, value = 0;
    // Ends by count, since an empty queue may only mean that the producer is behind.
    while (expected <= count)
    {
        if (queue.tryPop (value))
        {
            ASSERT_EQ (value, expected);
            ++expected;
        }
        else
        {
            std::this_thread::yield();
        }
    }
    producer.join();
}
