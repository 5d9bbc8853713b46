// The <MidiMap> tree that stores a mapping list: in the session state, in map files and inside
// the shared mapping file. One "Map" child per mapping, in list order, with the properties
// "channel", "cc", "target", "name", and "port" and "portName" each when it is not empty (a
// mapping bound to one input has both). Pure functions: any thread, no lock.
#pragma once

#include "midimap/MidiMapping.h"

#include <juce_data_structures/juce_data_structures.h>

#include <vector>

namespace qarn::mapids
{
    /** The names of the map tree, also used by the files that hold one. Made once when the
        program starts and kept until it ends. */
    inline const juce::Identifier MidiMap ("MidiMap"), Map ("Map"), channel ("channel"), cc ("cc"), target ("target"),
        name ("name"), port ("port"), portName ("portName");
}

namespace qarn
{
    /** The tree of a list, without root attributes: exports, the session state and the shared
        file store this form. */
    [[nodiscard]] juce::ValueTree midiMapToValueTree (const std::vector<MidiMapping>& mappings);

    /** The same, with the root properties "port" and "portName", each when it is not empty: a
        map preset remembers the controller input it was saved with. */
    [[nodiscard]] juce::ValueTree midiMapToValueTreeWithPort (const std::vector<MidiMapping>& mappings,
                                                              const juce::String& port, const juce::String& portName);

    /** Reads the tree into out. Empty text on success; otherwise the first problem as one
        sentence, children counted from 1, and out keeps what it held: one bad entry refuses the
        whole map. A root without children reads as an empty list. Each target may be mapped
        only once; entries are not checked for clashing controllers. Callers put their own
        lead-in before the sentence. */
    [[nodiscard]] juce::String readMidiMap (const juce::ValueTree& tree, std::vector<MidiMapping>& out);

    /** The root's "port" and "portName" as texts, empty when absent. */
    void readMidiMapPort (const juce::ValueTree& root, juce::String& port, juce::String& portName);

    /** True, with out set, when the value's text trimmed of blanks is one or more of the digits
        0-9 (no sign) and at most max; otherwise false and out untouched. */
    [[nodiscard]] bool parseMapNumber (const juce::var& value, int max, int& out);
}
