// The text of the user's scales and its reader.
#include "storage/UserScales.h"

#include "textio/GuardedXml.h"

namespace qarn
{
    juce::String userScalesText (const std::vector<UserScale>& scales)
    {
        juce::XmlElement list ("Scales");
        for (const auto& scale : scales)
        {
            auto* row = list.createNewChildElement ("Scale");
            row->setAttribute ("name", scale.name);
            row->setAttribute ("mask", static_cast<int> (scale.mask));
        }
        return list.toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
    }

    std::vector<UserScale> readUserScalesText (const juce::String& text)
    {
        std::vector<UserScale> scales;
        const auto xml = parseXmlText (text);
        if (xml == nullptr)
            return scales;

        for (const auto* row : xml->getChildIterator())
        {
            const auto name = row->getStringAttribute ("name");
            const auto mask = row->getIntAttribute ("mask", -1);
            if (name.isNotEmpty() && mask >= 1 && mask <= 4095)
                scales.push_back ({ name, static_cast<std::uint16_t> (mask) });
        }
        return scales;
    }
}
