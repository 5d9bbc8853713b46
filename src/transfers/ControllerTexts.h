// How the device controller's texts name a slot by its number, and the sentence of a busy unit.
#pragma once

#include "device/UnitReadRun.h"

namespace qarn::device
{
    /** What the unit strip says of a unit that is busy; the controller refuses a file chosen
        meanwhile with it. */
    inline constexpr const char* busyUnitSentence = "Busy: wait for the current operation to finish.";

    /** slotText of slot 0-63: group slot / 16, pattern slot % 16. */
    inline juce::String slotName (int slot)
    {
        return slotText (slot / 16, slot % 16);
    }
}
