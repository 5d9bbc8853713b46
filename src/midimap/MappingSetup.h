// What the shared mapping file carries: the mappings and the controller input, and the XML
// text in which the file and the news between instances hold them.
#pragma once

#include "midimap/MidiMapping.h"

#include <optional>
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

        bool operator== (const MappingSetup&) const = default;

        /** A <MappingSetup> element with "port", "portName" and "channel", always all three and in
            that order, around the <MidiMap> of the mappings; JUCE's default text format (the XML
            declaration, CR LF line ends, attributes wrapped at 60 columns). Any thread. */
        [[nodiscard]] juce::String toXmlText() const;
    };

    /** No value for an empty text, one without an XML element, an element other than
        <MappingSetup>, or a <MidiMap> child that is missing or that readMidiMap refuses; the
        reason is not kept. Missing port texts read as empty; the channel reads as the integer
        JUCE makes of it, held to 0-16. Any thread. */
    [[nodiscard]] std::optional<MappingSetup> readSharedMapping (const juce::String& text);
}
