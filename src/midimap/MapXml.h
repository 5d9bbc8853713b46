// The XML side of the mapping files: texts are screened before JUCE's parser sees them, and
// elements become trees without text nodes. Any thread.
#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <memory>

namespace qarn
{
    /** Why a text is kept from the parser. JUCE's XmlDocument loops forever on some entity
        declarations and descends one stack frame per nesting level, so a crafted document type
        or a very deep document would hang or crash whoever opens the file. The system writes
        neither: its maps are three levels deep and declare no document type. */
    enum class XmlScreen
    {
        readable,
        /** Broken UTF-8: juce::String steps over the bytes a lead byte announces without
            looking, so walking such a text reads past its end. */
        notText,
        declaresDocumentType,
        nestsTooDeeply
    };

    /** Every level the parser descends into ends a start tag with a '>' that does not follow a
        '/', so the count of those bounds the depth; more than maxXmlNesting of them refuses the
        text. Close tags count too, so a hand-written map may hold some 500 entries written as
        <Map ...></Map>. A file the system writes has at most five, however many entries it
        holds: its entries close with "/>" and JUCE writes '>' in values as "&gt;". */
    inline constexpr int maxXmlNesting = 1000;

    [[nodiscard]] XmlScreen screenXmlText (const juce::String& text);

    /** The document element, or nullptr when the text holds none or screenXmlText refuses it. */
    [[nodiscard]] std::unique_ptr<juce::XmlElement> parseXmlText (const juce::String& text);

    /** The file's whole content as text: UTF-8 (with or without a byte-order mark) or UTF-16
        with its mark, as XmlDocument reads a file; empty when it cannot be read or is not
        whole UTF-8. */
    [[nodiscard]] juce::String loadXmlFileText (const juce::File& file);

    /** juce::ValueTree::fromXml after the element's text and CDATA nodes are deleted, at every
        level: a tree cannot hold them, and fromXml asserts on them. */
    [[nodiscard]] juce::ValueTree treeFromXml (juce::XmlElement& element);
}
