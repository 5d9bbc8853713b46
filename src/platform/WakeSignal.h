// A counting semaphore that any thread can post, the audio thread among them.
#pragma once

#include <juce_core/juce_core.h>

#include <semaphore.h>

namespace qarn::platform
{
    /** Wakes a thread that waits for work. post() takes no lock, allocates nothing and never
        waits, so the audio thread may call it; a post with no one waiting is kept for the next
        wait, so none is lost between a look at the work and the wait. */
    class WakeSignal
    {
    public:
        WakeSignal() noexcept;
        ~WakeSignal();

        void post() noexcept;

        /** Waits until a post, or at most ms milliseconds of the system's steady clock; true
            when it was posted. */
        bool wait (int ms) noexcept;

    private:
        sem_t semaphore {};

        JUCE_DECLARE_NON_COPYABLE (WakeSignal)
    };
}
