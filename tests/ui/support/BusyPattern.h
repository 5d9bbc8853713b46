// A busy 14-step pattern for paint benchmarks and paint tests: notes across the octaves with
// accents, slides and ties, rests, locks on every third step and two muted steps, triplet off.
#pragma once

#include "domain/PatternSketch.h"
#include "processor/PluginProcessor.h"

namespace qarn::test
{
    /** Puts the busy pattern into the processor's current slot as one edit. */
    inline void loadBusyPattern (VantorelAudioProcessor& processor)
    {
        domain::SlotEditState slot;
        for (int s = 0; s < 16; s += 3)
            slot.locks.setStep (s, true);
        slot.muteMask = 0b1000100u;
        processor.applyEdit (domain::withTriplet (sketch ("24a 26s - 28a . 36as 12 - 19 . 40 24a 24 31s 33 35", 14), false), slot,
                             "Busy pattern");
    }
}
