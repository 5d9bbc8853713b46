// Telling the TD-3-MO's MIDI ports apart from the others by their names.
#include "processor/UnitPorts.h"

namespace qarn
{
    // Each port name is reduced to one spelling before matching, and the search yields an index or
    // a negative code, so test the sign before indexing.
    juce::String normalisedPortName (const juce::String& name)
    {
        return name.toLowerCase().removeCharacters (" -_");
    }

    bool looksLikeTd3mo (const juce::String& name)
    {
        return normalisedPortName (name).contains ("td3mo");
    }

    int findTd3moPort (const juce::Array<juce::MidiDeviceInfo>& ports)
    {
        int found = noTd3moPort;
        for (int i = 0; i < ports.size(); ++i)
        {
            if (! looksLikeTd3mo (ports.getReference (i).name))
                continue;
            // Matches at 0 and 2 give -2, never the first index.
            if (found != noTd3moPort)
                return severalTd3moPorts;
            found = i;
        }
        return found;
    }
}
