// What a sender thread does between two passes of its loop: go on at once, give up the rest of
// its time slice, or wait a whole number of milliseconds.
#pragma once

#include <juce_core/juce_core.h>

namespace qarn::device
{
    /** The result of one pass of a sending loop. A pass is a function of the clock's time, so a
        test that steps a manual clock reads exactly what the thread would do next. */
    struct SenderWait
    {
        enum class Kind
        {
            none,    // the next pass follows at once
            yield,   // the rest of the time slice is given up first
            wait,    // the thread waits ms milliseconds on its own event (stopThread ends it early)
            push     // the thread sleeps until something is queued, or at most ms milliseconds
        };

        Kind kind = Kind::none;
        int ms = 0;   // whole milliseconds, for wait; 0 waits no time at all

        static SenderWait none() noexcept { return {}; }
        static SenderWait yield() noexcept { return { Kind::yield, 0 }; }
        static SenderWait forMs (int ms) noexcept { return { Kind::wait, ms }; }
        static SenderWait untilPushed (int ms) noexcept { return { Kind::push, ms }; }

        bool operator== (const SenderWait&) const noexcept = default;
    };

    /** The sender's own thread: does what the pass asked for. */
    inline void pauseBeforeNextPass (const juce::Thread& thread, SenderWait next)
    {
        switch (next.kind)
        {
        case SenderWait::Kind::yield: juce::Thread::yield(); break;
        case SenderWait::Kind::wait:
        case SenderWait::Kind::push: (void) thread.wait (next.ms); break;
        case SenderWait::Kind::none: break;
        }
    }
}
