// Writing and strictly reading the <MidiMap> tree.
#include "midimap/MidiMapTree.h"

#include "midimap/MappingTarget.h"
#include "textio/StoredText.h"

#include <set>

namespace qarn
{
    namespace
    {
        const juce::String quote ("\"");

        juce::String entryLead (int number)
        {
            return "MIDI map entry " + juce::String (number);
        }
    }

    juce::ValueTree midiMapToValueTree (const std::vector<MidiMapping>& mappings)
    {
        juce::ValueTree root (mapids::MidiMap);

        for (const auto& mapping : mappings)
        {
            // Channel, cc, target and name are written even when 0 or empty. The channel and cc
            // must be there, because readMidiMap refuses an entry whose number is missing.
            juce::ValueTree entry (mapids::Map);
            entry.setProperty (mapids::channel, mapping.channel, nullptr);
            entry.setProperty (mapids::cc, mapping.cc, nullptr);
            entry.setProperty (mapids::target, mapping.target, nullptr);
            entry.setProperty (mapids::name, mapping.name, nullptr);

            // Each when it holds something: a name read without an identifier is written back.
            if (mapping.port.isNotEmpty())
                entry.setProperty (mapids::port, mapping.port, nullptr);
            if (mapping.portName.isNotEmpty())
                entry.setProperty (mapids::portName, mapping.portName, nullptr);

            root.appendChild (entry, nullptr);
        }

        return root;
    }

    juce::ValueTree midiMapToValueTreeWithPort (const std::vector<MidiMapping>& mappings,
                                                const juce::String& port, const juce::String& portName)
    {
        // The entries come from the plain form, so a preset and an export differ only in the
        // root's properties.
        auto root = midiMapToValueTree (mappings);

        if (port.isNotEmpty())
            root.setProperty (mapids::port, port, nullptr);
        if (portName.isNotEmpty())
            root.setProperty (mapids::portName, portName, nullptr);

        return root;
    }

    // Only the digits of the text count, so "007" reads as 7 while "-1", "+1" and "1.5" are
    // refused. max is expected to be zero or more.
    bool parseMapNumber (const juce::var& value, int max, int& out)
    {
        // Going through text treats a number set in code and a string read from XML alike. A
        // missing property gives an empty text and so fails below.
        const auto text = value.toString().trim();

        if (text.isEmpty())
            return false;

        // Stops counting once past max, so a long run of digits cannot overflow.
        long long number = 0;
        for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
        {
            const auto c = *p;

            if (c < '0' || c > '9')
                return false;

            // With max 127, "12800" grows 1, 12, 128 and then stays at 128, which is enough to be
            // refused. The loop still runs to the end, checking the remaining characters.
            if (number <= max)
                number = number * 10 + (c - '0');
        }

        if (number > max)
            return false;

        out = static_cast<int> (number);
        return true;
    }

    juce::String readMidiMap (const juce::ValueTree& tree, std::vector<MidiMapping>& out)
    {
        // An invalid tree has no type and is refused here too; readSharedMapping relies on that
        // for a missing child.
        if (! tree.hasType (mapids::MidiMap))
            return "Not a MIDI map: expected <MidiMap>, found <" + tree.getType().toString() + ">.";

        // Entries are gathered here rather than in out, so that any early return leaves the
        // caller's list as it was.
        std::vector<MidiMapping> read;
        std::set<juce::String> targetsSeen;

        for (int i = 0; i < tree.getNumChildren(); ++i)
        {
            const auto child = tree.getChild (i);
            const auto number = i + 1;

            if (! child.hasType (mapids::Map))
                return entryLead (number) + " is <" + child.getType().toString() + ">, expected <Map>.";

            MidiMapping mapping;

            // The number is parsed straight into the local mapping, which is dropped if a check
            // fails. The checks run in the order channel, cc, target, duplicate, so an entry with
            // several problems reports the first of these.
            if (! parseMapNumber (child[mapids::channel], 16, mapping.channel))
                return entryLead (number) + ": channel is " + quote + sentenceText (child[mapids::channel].toString()) + quote + "; it should be 0 (any) to 16.";

            if (! parseMapNumber (child[mapids::cc], 127, mapping.cc))
                return entryLead (number) + ": cc is " + quote + sentenceText (child[mapids::cc].toString()) + quote + "; it should be 0 to 127.";

            mapping.target = child[mapids::target].toString();

            // Only the form is checked, not whether the parameter or on-screen control exists.
            if (! hasKnownTargetForm (mapping.target))
                return entryLead (number) + ": target " + quote + sentenceText (mapping.target) + quote + " is not one Vantorel knows the form of.";

            // Name, port and port name are optional: an absent property reads as an empty text.
            mapping.name = child[mapids::name].toString();
            mapping.port = child[mapids::port].toString();
            mapping.portName = child[mapids::portName].toString();

            // The insert reports false when the text is already in the set. Whole texts are
            // compared, so "param:gain" and "param:gain=1" count as two targets and may both
            // appear. The set keeps its own copy, so moving the mapping afterwards does not
            // disturb it.
            if (! targetsSeen.insert (mapping.target).second)
                return "MIDI map: " + quote + sentenceText (mapping.target) + quote + " is mapped twice.";

            read.push_back (std::move (mapping));
        }

        // Reached only when every child has passed; the new list replaces what out held instead of
        // adding to it.
        out = std::move (read);
        return {};
    }

    // The root's type is not checked, so this serves the <MappingSetup> element as well as a
    // <MidiMap>. Both outputs are overwritten, with empty texts where a property is absent.
    void readMidiMapPort (const juce::ValueTree& root, juce::String& port, juce::String& portName)
    {
        port = root[mapids::port].toString();
        portName = root[mapids::portName].toString();
    }
}
