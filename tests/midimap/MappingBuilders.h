// Small builders for mapping tests: a mapping in one line, and a list's targets for comparing
// which entries survived.
#pragma once

#include "midimap/MidiMapping.h"

#include <vector>

namespace qarn::test
{
    /** Texts are UTF-8. */
    inline juce::String utf8 (const char* text)
    {
        return juce::String (juce::CharPointer_UTF8 (text));
    }

    inline MidiMapping mapping (int channel, int cc, const char* target, const char* port = "", const char* portName = "",
                                const char* name = "")
    {
        return { channel, cc, utf8 (target), utf8 (name), utf8 (port), utf8 (portName) };
    }

    inline std::vector<juce::String> targetsOf (const std::vector<MidiMapping>& list)
    {
        std::vector<juce::String> targets;
        for (const auto& entry : list)
            targets.push_back (entry.target);
        return targets;
    }
}
