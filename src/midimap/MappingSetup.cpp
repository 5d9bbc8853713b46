// The XML text of a shared mapping set.
#include "midimap/MappingSetup.h"

#include "midimap/MidiMapTree.h"
#include "textio/GuardedXml.h"

namespace qarn
{
    namespace
    {
        const juce::Identifier setupType ("MappingSetup");
    }

    juce::String MappingSetup::toXmlText() const
    {
        juce::ValueTree setup (setupType);
        setup.setProperty (mapids::port, controllerPortId, nullptr);
        setup.setProperty (mapids::portName, controllerPortName, nullptr);
        setup.setProperty (mapids::channel, controllerChannel, nullptr);
        // The mappings go in as a child element, so the port and channel of the setup stay on the
        // outer element and the <MidiMap> carries no root port.
        setup.appendChild (midiMapToValueTree (mappings), nullptr);
        return setup.toXmlString();
    }

    std::optional<MappingSetup> readSharedMapping (const juce::String& text)
    {
        auto element = parseXmlText (text);

        // Exactly: XmlElement::hasTagName would let another case through.
        if (element == nullptr || element->getTagName() != setupType.toString())
            return std::nullopt;

        const auto tree = treeFromXml (*element);

        MappingSetup setup;

        // A missing child comes back as an invalid tree, whose type is not MidiMap, so readMidiMap
        // refuses it with a sentence just as it does a bad entry.
        if (readMidiMap (tree.getChildWithName (mapids::MidiMap), setup.mappings).isNotEmpty())
            return std::nullopt;

        readMidiMapPort (tree, setup.controllerPortId, setup.controllerPortName);
        // A missing channel converts to 0, which is any channel; 20 is held to 16 and -3 to 0.
        // Unlike the channel of a map entry, a bad value here does not refuse the text.
        setup.controllerChannel = juce::jlimit (0, 16, static_cast<int> (tree[mapids::channel]));
        return setup;
    }
}
