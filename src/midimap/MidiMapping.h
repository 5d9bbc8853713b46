// One controller mapping: a control change tied to a parameter or an on-screen action.
#pragma once

#include <juce_core/juce_core.h>

namespace qarn
{
    /** channel 0 listens on any channel, else 1-16; cc is 0-127. target is "param:<id>",
        "param:<id>=<number>" or "ui:<area>.<action>"; name is what the user sees for it. An empty
        port listens to the controller input and the host's track; otherwise port is the MIDI
        input's identifier and portName its name. */
    struct MidiMapping
    {
        int channel = 0;
        int cc = 0;
        juce::String target;
        juce::String name;
        juce::String port;
        juce::String portName;

        /** Texts compare exactly, case included. */
        bool operator== (const MidiMapping& other) const
        {
            return channel == other.channel && cc == other.cc && target == other.target && name == other.name
                && port == other.port && portName == other.portName;
        }
        bool operator!= (const MidiMapping& other) const { return ! (*this == other); }
    };
}
