// The text of the user's scales and its reader.
#include "storage/UserScales.h"

#include "textio/GuardedXml.h"

#include <algorithm>

namespace qarn
{
    namespace
    {
        // The rewrite refuses a stored root with another tag, while readUserScalesText accepts
        // one.
        constexpr const char* listTag = "Scales";

        /** A row of the stored list as a scale: a name and a mask of 1-4095; nothing otherwise. */
        std::optional<UserScale> readRow (const juce::XmlElement& row)
        {
            const auto name = row.getStringAttribute ("name");
            // A missing mask becomes -1 and fails the range check. The check runs on the int,
            // before the cast, because 65537 narrowed to sixteen bits would pass as 1.
            const auto mask = row.getIntAttribute ("mask", -1);
            if (name.isEmpty() || mask < 1 || mask > 4095)
                return std::nullopt;
            return UserScale { name, static_cast<std::uint16_t> (mask) };
        }

        void addRow (juce::XmlElement& list, const UserScale& scale)
        {
            auto* row = list.createNewChildElement ("Scale");
            row->setAttribute ("name", scale.name);
            row->setAttribute ("mask", static_cast<int> (scale.mask));
        }

        juce::String oneLine (const juce::XmlElement& list)
        {
            return list.toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
        }
    }

    juce::String userScalesText (const std::vector<UserScale>& scales)
    {
        juce::XmlElement list (listTag);
        for (const auto& scale : scales)
            addRow (list, scale);
        return oneLine (list);
    }

    std::vector<UserScale> readUserScalesText (const juce::String& text)
    {
        std::vector<UserScale> scales;
        if (const auto xml = parseXmlText (text))
            for (const auto* row : xml->getChildIterator())
                if (const auto scale = readRow (*row))
                    scales.push_back (*scale);
        return scales;
    }

    std::optional<juce::String> rewriteUserScalesText (const juce::String& stored,
                                                       const std::vector<UserScale>& seen,
                                                       const std::vector<UserScale>& scales)
    {
        // Stays null for blank stored text, and the list is then written from the scales alone.
        std::unique_ptr<juce::XmlElement> old;
        if (stored.trim().isNotEmpty())
        {
            old = parseXmlText (stored);
            if (old == nullptr || ! old->hasTagName (listTag))
                return std::nullopt;
        }

        // Stored rows not yet matched to a scale, in stored order. The pointers lead into old,
        // which must outlive them.
        std::vector<const juce::XmlElement*> unused;
        if (old != nullptr)
            for (const auto* row : old->getChildIterator())
                unused.push_back (row);

        juce::XmlElement list (listTag);
        for (const auto& scale : scales)
        {
            // Name and mask must both match. An unreadable row gives an empty optional, which
            // equals no scale, so it stays in unused.
            const auto same = std::find_if (unused.begin(), unused.end(), [&scale] (const juce::XmlElement* row)
                                            { return readRow (*row) == std::optional<UserScale> (scale); });
            if (same != unused.end())
            {
                list.addChildElement (new juce::XmlElement (**same));
                // Each stored row serves one scale, so a duplicate in the list needs a second
                // equal row or gets a new one.
                unused.erase (same);
                continue;
            }
            addRow (list, scale);
        }
        for (const auto* row : unused)
        {
            const auto scale = readRow (*row);
            const auto named = [&scale] (const UserScale& s)
            { return s.name == scale->name; };
            // A readable leftover that is in seen was removed or changed here, so it is dropped.
            // With A=5 and B=9 stored, only A=5 in seen and an empty list, A goes and B stays; a
            // list holding B=3 would drop B=9 too. Testing has_value first keeps both dereferences
            // of scale valid.
            const auto savedElsewhere = scale.has_value() && std::find (seen.begin(), seen.end(), *scale) == seen.end() && std::none_of (scales.begin(), scales.end(), named);
            if (! scale.has_value() || savedElsewhere)
                list.addChildElement (new juce::XmlElement (*row));
        }
        return oneLine (list);
    }
}
