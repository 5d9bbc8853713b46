// What the shared mapping file carries: the mappings and the controller input.
#pragma once

#include "midimap/MidiMapping.h"

#include <vector>

namespace qarn
{
    /** controllerPortId empty means no controller input; controllerChannel is 0 (any) to 16. */
    struct MappingSetup
    {
        std::vector<MidiMapping> mappings;
        juce::String controllerPortName;
        juce::String controllerPortId;
        int controllerChannel = 0;

        bool operator== (const MappingSetup& other) const
        {
            return mappings == other.mappings && controllerPortName == other.controllerPortName
                && controllerPortId == other.controllerPortId && controllerChannel == other.controllerChannel;
        }
        bool operator!= (const MappingSetup& other) const { return ! (*this == other); }
    };
}
