// The operations on a mapping list.
#include "midimap/MappingList.h"

#include <algorithm>

namespace qarn
{
    bool equalMidiMappings (const std::vector<MidiMapping>& a, const std::vector<MidiMapping>& b)
    {
        return a == b;
    }

    void addMapping (std::vector<MidiMapping>& list, const MidiMapping& mapping)
    {
        // One new mapping can remove several entries: CC 74 on channel 0 displaces both CC 74 on
        // channel 1 and CC 74 on channel 2 of the same port. The mapping must not be a reference
        // into this list, since the erase would move or destroy it before it is appended.
        list.erase (std::remove_if (list.begin(), list.end(),
                                    [&] (const MidiMapping& entry)
                                    { return mappingsConflict (entry, mapping); }),
                    list.end());
        list.push_back (mapping);
    }

    std::vector<MidiMapping> withoutConflicts (const std::vector<MidiMapping>& list)
    {
        std::vector<MidiMapping> result;

        // A replaced entry's successor takes its own later place, not the old one: targets A, B, A
        // come out as B, A, with the second A's values.
        for (const auto& entry : list)
            addMapping (result, entry);

        return result;
    }

    std::vector<MidiMapping> mappingsWithoutPorts (const std::vector<MidiMapping>& list)
    {
        std::vector<MidiMapping> result;

        // Each entry is taken by copy, since its port texts are cleared while the source list
        // stays as it is.
        for (auto entry : list)
        {
            entry.port.clear();
            entry.portName.clear();
            // Adding comes after the clearing, so the clash test compares empty ports: CC 7 on
            // channel 1 from two different inputs ends as one entry, the later one.
            addMapping (result, entry);
        }

        return result;
    }

    bool removeMappingsForTarget (std::vector<MidiMapping>& list, const juce::String& target)
    {
        const auto firstGone = std::remove_if (list.begin(), list.end(),
                                               [&] (const MidiMapping& entry)
                                               { return entry.target == target; });
        // This is read before the erase, which invalidates firstGone and changes the end of the
        // list.
        const auto removed = firstGone != list.end();
        list.erase (firstGone, list.end());
        return removed;
    }

    const MidiMapping* findMappingForTarget (const std::vector<MidiMapping>& list, const juce::String& target)
    {
        const auto found = std::find_if (list.begin(), list.end(),
                                         [&] (const MidiMapping& entry)
                                         { return entry.target == target; });
        return found != list.end() ? &*found : nullptr;
    }

    const MidiMapping* findMapping (const std::vector<MidiMapping>& list, const juce::String& port, int channel, int cc)
    {
        // List order decides when several entries match, which a list read from a file allows:
        // with CC 7 on channel 0 ahead of CC 7 on channel 2, a change on channel 2 returns the
        // channel 0 entry.
        const auto found = std::find_if (list.begin(), list.end(), [&] (const MidiMapping& entry)
                                         { return entry.cc == cc && entry.port == port && (entry.channel == 0 || entry.channel == channel); });
        return found != list.end() ? &*found : nullptr;
    }

    const MidiMapping* findPortlessMapping (const std::vector<MidiMapping>& list, int channel, int cc)
    {
        // The braces make an empty port text, which equals only the port of entries bound to no
        // input.
        return findMapping (list, {}, channel, cc);
    }
}
