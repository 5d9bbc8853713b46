// Delivers the messages waiting on the message thread's queue, for tests: async updates, change
// broadcasts and callAsync calls, without running a modal loop and without waiting.
#pragma once

#include <functional>

namespace qarn::test
{
    /** Message thread. Delivers every message that is waiting now and every message those post in
        turn, up to maxMessages; returns how many it delivered. Timers fire only when their time
        has come on the machine's clock, so a test drives timed work through the operation the
        timer calls (the processor's pumpTick(), say) instead of waiting for it. */
    int dispatchPendingMessages (int maxMessages = 10000);

    /** Message thread. Delivers messages as they come (JUCE's timers included) until done() holds
        or timeoutMs have passed on the machine's clock; returns whether done() held. For work that
        a real thread or timer finishes: the limit only has to be generous, as no decision of the
        test depends on how fast that work runs. */
    bool dispatchUntil (const std::function<bool()>& done, int timeoutMs = 10000);
}
