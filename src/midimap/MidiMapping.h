// One controller mapping: a control change tied to a parameter or an on-screen action, with the
// rule that says when two mappings clash and the texts that show one to the user.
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
        bool operator== (const MidiMapping&) const = default;
    };

    /** Two mappings clash when they drive the same target, or when one controller change could
        reach both: same cc, same port text, and the same channel or either one listening on any
        channel (0). Any thread. */
    [[nodiscard]] bool mappingsConflict (const MidiMapping& a, const MidiMapping& b);

    /** "CC 74", then " ch 2" for a set channel, then " on " and the port's name (its identifier
        when it has no name) for a mapping bound to one input. The learn menu shows it. */
    [[nodiscard]] juce::String describeMapping (const MidiMapping& mapping);

    /** The overlay's label: "CC 74", then " ch2", then " @ " and the port's name (or identifier),
        trimmed and cut to 9 characters and a dot when longer than 10. */
    [[nodiscard]] juce::String describeMappingShort (const MidiMapping& mapping);
}
