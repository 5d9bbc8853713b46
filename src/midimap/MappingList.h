// The operations on a mapping list. Lists built through addMapping, withoutConflicts or
// mappingsWithoutPorts never hold two clashing entries; a list read from a file is only known
// to hold each target once. Pure functions on values: any thread, no lock.
#pragma once

#include "midimap/MidiMapping.h"

#include <vector>

namespace qarn
{
    /** Entries at the same place are equal in every field, texts compared exactly. */
    [[nodiscard]] bool equalMidiMappings (const std::vector<MidiMapping>& a, const std::vector<MidiMapping>& b);

    /** Removes every entry that clashes with mapping (the others keep their order) and appends
        mapping at the end. */
    void addMapping (std::vector<MidiMapping>& list, const MidiMapping& mapping);

    /** The entries added one by one in order, so a later entry replaces every earlier one it
        clashes with. */
    [[nodiscard]] std::vector<MidiMapping> withoutConflicts (const std::vector<MidiMapping>& list);

    /** As withoutConflicts, with port and portName cleared on every entry first: the whole list
        then listens to the controller input. Entries that only differed by port now clash. */
    [[nodiscard]] std::vector<MidiMapping> mappingsWithoutPorts (const std::vector<MidiMapping>& list);

    /** True when at least one entry had the target. */
    bool removeMappingsForTarget (std::vector<MidiMapping>& list, const juce::String& target);

    /** The first entry with the target, or nullptr. The pointer lives as long as the list is
        left unchanged. */
    [[nodiscard]] const MidiMapping* findMappingForTarget (const std::vector<MidiMapping>& list, const juce::String& target);

    /** The first entry, in list order, that a control change on channel 1-16 with controller cc
        from port reaches: same cc, same port text (an empty port only matches port-less
        entries), and the entry's channel 0 or equal. nullptr when none does. */
    [[nodiscard]] const MidiMapping* findMapping (const std::vector<MidiMapping>& list, const juce::String& port, int channel, int cc);

    /** findMapping for the controller input and the host's track, which have no port. */
    [[nodiscard]] const MidiMapping* findPortlessMapping (const std::vector<MidiMapping>& list, int channel, int cc);
}
