// The XML screen: what it passes JUCE's parser reads, the tree of it written as the system writes
// trees reads back the same, no element holds one attribute twice, no element or text more
// attributes or names than the bounds, and the byte readers keep to the bytes they were given.
#include "../FuzzSupport.h"
#include "../FuzzTarget.h"

#include "textio/GuardedXml.h"

#include <set>

namespace
{
    using qarn::fuzz::check;

    int depthOf (const juce::XmlElement& element)
    {
        int deepest = 0;
        for (const auto* child : element.getChildIterator())
            deepest = std::max (deepest, depthOf (*child));
        return deepest + 1;
    }

    /** Every element holds each attribute once and at most maxXmlAttributes of them; names
        collects the names of the elements and attributes. */
    void checkAttributes (const juce::XmlElement& element, std::set<juce::String>& names)
    {
        names.insert (element.getTagName());
        check (element.getNumAttributes() <= qarn::maxXmlAttributes, "no element passed holds more attributes than the bound");
        std::set<juce::String> inElement;
        for (int i = 0; i < element.getNumAttributes(); ++i)
        {
            check (inElement.insert (element.getAttributeName (i)).second, "no element passed holds one attribute twice", element.getAttributeName (i).toStdString());
            names.insert (element.getAttributeName (i));
        }
        for (const auto* child : element.getChildIterator())
            checkAttributes (*child, names);
    }

    juce::File scratchFile()
    {
        return qarn::fuzz::scratchFolder().getChildFile ("input.xml");
    }
}

QARN_FUZZ_TARGET (guardedXml)
{
    const auto text = qarn::fuzz::rawText (data, size);
    const auto screen = qarn::screenXmlText (text);
    auto element = qarn::fuzz::watched ("the XML parser", size, qarn::fuzz::xmlMemory, [&]
                                        { return qarn::parseXmlText (text); });
    check ((screen == qarn::XmlScreen::readable) == (element != nullptr), "the parser reads exactly what the screen passes", qarn::fuzz::shown (text));

    if (element != nullptr)
    {
        check (depthOf (*element) <= qarn::maxXmlDepth, "nothing passed nests deeper than the bound");
        std::set<juce::String> names;
        checkAttributes (*element, names);
        check (names.size() <= static_cast<std::size_t> (qarn::maxXmlNames), "nothing passed holds more names than the bound");

        // The system writes trees, which hold no text; their text must read back the same.
        const auto tree = qarn::treeFromXml (*element);
        const auto written = tree.toXmlString();
        check (qarn::screenXmlText (written) == qarn::XmlScreen::readable, "a tree written reads again", qarn::fuzz::shown (written));
        auto again = qarn::parseXmlText (written);
        check (again != nullptr && qarn::treeFromXml (*again).isEquivalentTo (tree), "a tree written reads back the same", qarn::fuzz::shown (written));

        const auto line = tree.createXml()->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
        auto fromLine = qarn::parseXmlText (line);
        check (fromLine != nullptr && qarn::treeFromXml (*fromLine).isEquivalentTo (tree), "a tree written in one line reads back the same", qarn::fuzz::shown (line));
    }

    // Bytes received: what is kept is a prefix of them and whole UTF-8.
    const auto before = qarn::utf8TextBeforeFault (data, size);
    const auto* kept = before.toRawUTF8();
    const auto keptSize = std::strlen (kept);
    check (keptSize <= size && std::memcmp (kept, data, keptSize) == 0, "the text before a fault is a prefix of the bytes");

    // A file: read as the bytes would be.
    const auto file = scratchFile();
    check (file.replaceWithData (data, size), "the scratch file is written");
    check (qarn::loadXmlFileText (file) == qarn::xmlTextOfBytes (data, size), "a file reads as its bytes do");
}
