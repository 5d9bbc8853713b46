// Screening and reading the XML texts of the mapping files.
#include "midimap/MapXml.h"

#include <limits>

namespace qarn
{
    namespace
    {
        // The size is compared with the int limit before the cast, because isValidString takes an
        // int and a larger size would not survive the conversion.
        bool isWholeUtf8 (const char* bytes, size_t size)
        {
            return size <= static_cast<size_t> (std::numeric_limits<int>::max())
                && juce::CharPointer_UTF8::isValidString (bytes, static_cast<int> (size));
        }

        // deleteAllTextElements only removes direct children, so the function calls itself for
        // each element that is left. The recursion is as deep as the document, which parseXmlText
        // bounds for the elements it returns.
        void deleteTextNodes (juce::XmlElement& element)
        {
            element.deleteAllTextElements();

            for (auto* child : element.getChildIterator())
                deleteTextNodes (*child);
        }
    }

    XmlScreen screenXmlText (const juce::String& text)
    {
        // This check has to come first: the search and the loop below step from character to
        // character by lead byte, which is only sound on whole UTF-8.
        if (! isWholeUtf8 (text.toRawUTF8(), text.getNumBytesAsUTF8()))
            return XmlScreen::notText;

        // The search covers the whole text, so these characters inside a comment or an attribute
        // value refuse it as well.
        if (text.containsIgnoreCase ("<!DOCTYPE"))
            return XmlScreen::declaresDocumentType;

        int nestingEnds = 0;
        juce::juce_wchar previous = 0;

        for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
        {
            const auto c = *p;

            // In <a><b/></a> the '>' of <a> and of </a> count and the one of <b/> does not, giving
            // 2. The count goes up only when both earlier tests hold, and the text is refused once
            // it passes maxXmlNesting.
            if (c == '>' && previous != '/' && ++nestingEnds > maxXmlNesting)
                return XmlScreen::nestsTooDeeply;

            previous = c;
        }

        return XmlScreen::readable;
    }

    std::unique_ptr<juce::XmlElement> parseXmlText (const juce::String& text)
    {
        if (text.isEmpty() || screenXmlText (text) != XmlScreen::readable)
            return nullptr;

        // Parsing the text, never the file, keeps XmlDocument from opening files a document
        // names.
        juce::XmlDocument document (text);
        return document.getDocumentElement();
    }

    juce::String loadXmlFileText (const juce::File& file)
    {
        juce::FileInputStream in (file);

        if (! in.openedOk())
            return {};

        juce::MemoryOutputStream data;
        data.writeFromInputStream (in, -1);

        // The UTF-16 mark tests below read two bytes, so shorter content is returned before them.
        if (data.getDataSize() < 2)
            return data.toString();

        const auto* bytes = static_cast<const char*> (data.getData());

        if (juce::CharPointer_UTF16::isByteOrderMarkBigEndian (bytes) || juce::CharPointer_UTF16::isByteOrderMarkLittleEndian (bytes))
            return data.toString();

        // The size is taken before the zero is appended, so the UTF-8 check sees only the file's
        // own bytes. The zero ends the text for the juce::String built from a bare pointer at the
        // end.
        auto size = data.getDataSize();
        data.writeByte (0);
        // Appending may have moved the stream's buffer, so the pointer is fetched again.
        bytes = static_cast<const char*> (data.getData());

        if (size >= 3 && juce::CharPointer_UTF8::isByteOrderMark (bytes))
        {
            bytes += 3;
            size -= 3;
        }

        if (! isWholeUtf8 (bytes, size))
            return {};

        return juce::String (juce::CharPointer_UTF8 (bytes));
    }

    juce::ValueTree treeFromXml (juce::XmlElement& element)
    {
        // This changes the caller's element: its text nodes are gone afterwards.
        deleteTextNodes (element);
        return juce::ValueTree::fromXml (element);
    }
}
