// How the device controller's texts name a slot by its number.
#pragma once

#include "device/UnitReadRun.h"

namespace qarn::device
{
    /** slotText of slot 0-63: group slot / 16, pattern slot % 16. */
    inline juce::String slotName (int slot)
    {
        return slotText (slot / 16, slot % 16);
    }
}
