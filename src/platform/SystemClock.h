// The one millisecond clock that stamps and schedules MIDI for the hardware.
#pragma once

#include <juce_core/juce_core.h>

namespace qarn::platform
{
    /** Milliseconds on a monotonic clock with sub-millisecond resolution. The audio callback's
        block times and every due time of the clock and pattern-port senders are read on it, so
        they must all come from here. Any thread; wait-free. */
    inline double millisecondsNow() noexcept
    {
        return juce::Time::getMillisecondCounterHiRes();
    }
}
