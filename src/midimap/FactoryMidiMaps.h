// The built-in controller maps: ready-made mapping lists for common controllers in their factory
// set-up and for the TB-03 used as a controller. The MIDI map overlay offers them under "Factory".
#pragma once

#include "midimap/MidiMapping.h"

#include <vector>

namespace qarn
{
    /** One built-in map. Every entry listens on any channel (0) and has no port, so the map
        serves whichever input is the controller input; within a map no two entries clash. */
    struct FactoryMidiMap
    {
        juce::String name;
        /** One paragraph, shown before the map is applied. */
        juce::String description;
        std::vector<MidiMapping> entries;

        bool operator== (const FactoryMidiMap&) const = default;
    };

    /** The seven maps in the order the presets menu lists them: Novation Launch Control XL, Korg
        nanoKEY Studio, Korg nanoKONTROL2, Akai MPK Mini MK3, Arturia MiniLab 3, Arturia MiniLab
        MkII, Roland TB-03. A new list on every call. Message thread (JUCE strings); no state. */
    [[nodiscard]] std::vector<FactoryMidiMap> factoryMidiMaps();
}
