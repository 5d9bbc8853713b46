// The XML text of a shared mapping set.
#include "midimap/MappingSetup.h"

#include "midimap/MidiMapTree.h"
#include "storage/GuardedXml.h"

namespace qarn
{
    namespace
    {
        const juce::Identifier setupType ("MappingSetup");
        const juce::Identifier midiMapType ("MidiMap");
        const juce::Identifier portId ("port");
        const juce::Identifier portNameId ("portName");
        const juce::Identifier channelId ("channel");
    }

    juce::String MappingSetup::toXmlText() const
    {
        juce::ValueTree setup (setupType);
        setup.setProperty (portId, controllerPortId, nullptr);
        setup.setProperty (portNameId, controllerPortName, nullptr);
        setup.setProperty (channelId, controllerChannel, nullptr);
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

        if (readMidiMap (tree.getChildWithName (midiMapType), setup.mappings).isNotEmpty())
            return std::nullopt;

        setup.controllerPortName = tree[portNameId].toString();
        setup.controllerPortId = tree[portId].toString();
        setup.controllerChannel = juce::jlimit (0, 16, static_cast<int> (tree[channelId]));
        return setup;
    }
}
