// The clash rule and the display texts of one mapping.
#include "midimap/MidiMapping.h"

namespace qarn
{
    namespace
    {
        // The result refers into the mapping, so it must not be kept longer than the mapping.
        const juce::String& shownPort (const MidiMapping& mapping)
        {
            return mapping.portName.isNotEmpty() ? mapping.portName : mapping.port;
        }
    }

    bool mappingsConflict (const MidiMapping& a, const MidiMapping& b)
    {
        // One target has one controller, so this holds whatever the cc, channel and port are.
        if (a.target == b.target)
            return true;

        // On the same cc and port, channel 0 clashes with channel 3, while channels 2 and 3 do not
        // clash. Port names play no part.
        return a.cc == b.cc && a.port == b.port && (a.channel == b.channel || a.channel == 0 || b.channel == 0);
    }

    juce::String describeMapping (const MidiMapping& mapping)
    {
        auto text = "CC " + juce::String (mapping.cc);

        if (mapping.channel > 0)
            text << " ch " << mapping.channel;

        // The identifier decides, not the name: a mapping with only a portName is shown without a
        // port.
        if (mapping.port.isNotEmpty())
            text << " on " << shownPort (mapping);

        return text;
    }

    juce::String describeMappingShort (const MidiMapping& mapping)
    {
        auto text = "CC " + juce::String (mapping.cc);

        if (mapping.channel > 0)
            text << " ch" << mapping.channel;

        if (mapping.port.isNotEmpty())
        {
            // Trimming comes before measuring, so outer blanks do not use up the label's room.
            auto port = shownPort (mapping).trim();

            // "Controller A" has 12 characters and becomes "Controlle.", while a name of exactly
            // 10 stays whole, so the port part never exceeds 10.
            if (port.length() > 10)
                port = port.substring (0, 9) + ".";

            text << " @ " << port;
        }

        return text;
    }
}
