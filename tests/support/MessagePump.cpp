// Delivers waiting messages through JUCE's own one-message step, which its dispatch loops call.
#include "support/MessagePump.h"

#include <juce_events/juce_events.h>

#include <thread>

namespace juce
{
    // Defined by juce_events on Linux (juce_linux_Messaging.cpp) and used by
    // MessageManager::runDispatchLoop(); not declared in a public header. Returns false when
    // nothing was waiting and the flag asks to return then.
    bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace qarn::test
{
    int dispatchPendingMessages (int maxMessages)
    {
        JUCE_ASSERT_MESSAGE_THREAD
        int delivered = 0;
        while (delivered < maxMessages && juce::dispatchNextMessageOnSystemQueue (true))
            ++delivered;
        return delivered;
    }

    bool dispatchUntil (const std::function<bool()>& done, int timeoutMs)
    {
        JUCE_ASSERT_MESSAGE_THREAD
        const auto deadline = juce::Time::getMillisecondCounterHiRes() + timeoutMs;
        while (! done())
        {
            if (juce::Time::getMillisecondCounterHiRes() > deadline)
                return false;
            if (! juce::dispatchNextMessageOnSystemQueue (true))
                std::this_thread::yield();
        }
        return true;
    }
}
