// Delivers the messages waiting on the message thread's queue, for tests: async updates, change
// broadcasts and callAsync calls, without running a modal loop and without waiting.
#pragma once

namespace qarn::test
{
    /** Message thread. Delivers every message that is waiting now and every message those post in
        turn, up to maxMessages; returns how many it delivered. Timers fire only when their time
        has come on the machine's clock, so a test drives timed work through the operation the
        timer calls (the processor's pumpTick(), say) instead of waiting for it. */
    int dispatchPendingMessages (int maxMessages = 10000);
}
