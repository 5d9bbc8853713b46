// Helpers shared by the preset and calibration files.
#include "storage/StoredText.h"

#include <cmath>
#include <cstdio>

namespace qarn
{
    juce::String trimmedFixedText (double value, int decimals)
    {
        // The longest finite double has 309 digits before the point, so with sign, point and
        // terminator the buffer holds up to 200 decimals; snprintf cuts off anything longer
        // instead of overrunning.
        char buffer[512];
        std::snprintf (buffer, sizeof (buffer), "%.*f", decimals, value);
        juce::String text (buffer);

        // Zeros are trimmed only behind a decimal point; without this test 100 with no decimals
        // would shrink to "1". With two decimals, 2.5 goes from "2.50" to "2.5", and 3 from "3.00"
        // through "3." to "3".
        if (text.containsChar ('.'))
        {
            text = text.trimCharactersAtEnd ("0");
            if (text.endsWithChar ('.'))
                text = text.dropLastCharacters (1);
        }

        // A small negative value can round to zero and keep its sign: -0.001 with two decimals is
        // "-0.00", trimmed to "-0".
        return text == "-0" ? juce::String ("0") : text;
    }

    juce::String sanitizeFileStem (const juce::String& name, const juce::String& fallbackWord)
    {
        static constexpr const char* kept = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789 -_.,()+&'#";

        // Characters outside the list are dropped, not replaced, so "Mix: 1/2" becomes "Mix 12".
        // Different names can therefore end up with the same stem, as "a/b" and "ab" do.
        const auto stem = name.trim()
                              .removeCharacters ("/\\:*?\"<>|")
                              .retainCharacters (kept);

        // The fallback is returned as given, without the filtering or the length limit.
        if (stem.isEmpty())
            return fallbackWord;

        return stem.substring (0, 80);
    }

    namespace
    {
        /** Skips past the next occurrence of the terminator; false when the text ends first. */
        bool skipPast (juce::CharPointer_UTF8& p, const char* terminator)
        {
            const auto length = (int) std::strlen (terminator);

            // The pointer is the caller's own: on success it stands just behind the terminator, on
            // failure at the end of the text.
            while (! p.isEmpty())
            {
                if (p.compareUpTo (juce::CharPointer_ASCII (terminator), length) == 0)
                {
                    p += length;
                    return true;
                }
                ++p;
            }
            return false;
        }

        void dropText (juce::XmlElement& element)
        {
            // Only text nodes go; elements and their attributes stay. The function calls itself
            // once per nesting level, so the depth must be bounded before it runs.
            element.deleteAllTextElements();
            for (auto* child : element.getChildIterator())
                dropText (*child);
        }

        /** A conservative count of element nesting that follows the parser's own reading of
            comments, CDATA, processing instructions and quoted attribute values. */
        bool nestsWithin (const juce::String& text, int maxDepth)
        {
            auto p = text.getCharPointer();
            int depth = 0;

            // Each pass handles one piece of markup starting at '<'; everything between pieces is
            // skipped. Comments and CDATA must be recognised before the general '!' case, since
            // their content may hold '>' or text that looks like tags.
            while (! p.isEmpty())
            {
                if (p.getAndAdvance() != '<')
                    continue;

                if (p.compareUpTo (juce::CharPointer_ASCII ("!--"), 3) == 0)
                {
                    // Markup that the text cuts short counts as within the limit, here and below:
                    // this scan judges depth alone and leaves malformed text to the parser.
                    if (! skipPast (p, "-->")) return true;
                    continue;
                }
                if (p.compareUpTo (juce::CharPointer_ASCII ("![CDATA["), 8) == 0)
                {
                    if (! skipPast (p, "]]>")) return true;
                    continue;
                }
                if (*p == '?')
                {
                    if (! skipPast (p, "?>")) return true;
                    continue;
                }
                if (*p == '!')
                {
                    if (! skipPast (p, ">")) return true;
                    continue;
                }

                const bool closing = *p == '/';
                // While quote is set, a '>' belongs to an attribute value and does not end the
                // tag. The last character before the closing '>' stays in previous, which is how
                // "/>" is recognised.
                juce::juce_wchar quote = 0, previous = 0;

                for (;;)
                {
                    const auto c = p.getAndAdvance();

                    if (c == 0)
                        return true;

                    if (quote != 0)
                    {
                        if (c == quote)
                            quote = 0;
                    }
                    else if (c == '"' || c == '\'')
                    {
                        quote = c;
                    }
                    else if (c == '>')
                    {
                        break;
                    }
                    previous = c;
                }

                // With a limit of 2, "<a><b><c/></b></a>" passes, because a self-closing tag adds
                // no level, while "<a><b><c>" is refused at the third tag. Stray closing tags
                // cannot push the count below 0 and so win room for deeper nesting later.
                if (closing)
                    depth = std::max (0, depth - 1);
                else if (previous != '/' && ++depth > maxDepth)
                    return false;
            }
            return true;
        }
    }

    std::unique_ptr<juce::XmlElement> parseStoredXml (const juce::String& text)
    {
        // The depth scan has to come before parseXML, which recurses into nested elements;
        // checking the parsed result would be too late. Refused text gives a null pointer, as does
        // text the parser rejects.
        if (text.isEmpty() || ! nestsWithin (text, maxStoredXmlDepth))
            return {};

        // JUCE's parser expands an entity declared in the document type recursively, and one that
        // names itself runs it out of stack. No stored document declares entities.
        if (text.containsIgnoreCase ("<!ENTITY"))
            return {};

        return juce::parseXML (text);
    }

    juce::ValueTree storedTree (juce::XmlElement& document)
    {
        // Recursion follows the element nesting, which parseStoredXml bounds.
        dropText (document);
        // A ValueTree has no counterpart to XML text nodes, which is why they are removed first.
        // The caller's document is changed by this.
        return juce::ValueTree::fromXml (document);
    }

    std::optional<juce::String> loadStoredText (const juce::File& file)
    {
        if (file.getFullPathName().isEmpty() || ! file.existsAsFile())
            return std::nullopt;

        juce::FileInputStream stream (file);

        if (! stream.openedOk())
            return std::nullopt;

        // Reads one byte past the limit rather than trusting the reported size, which is 0 for
        // devices that never end.
        juce::MemoryBlock bytes;
        // Asking for one byte more than the limit tells a file of exactly maxStoredFileBytes,
        // which is accepted, from a longer one, which is refused whole instead of being cut. An
        // empty file gives an empty text, not nullopt.
        const auto read = stream.readIntoMemoryBlock (bytes, maxStoredFileBytes + 1);

        if (read > (size_t) maxStoredFileBytes)
            return std::nullopt;

        return juce::String::createStringFromData (bytes.getData(), (int) bytes.getSize());
    }

    juce::String storedDocumentText (const juce::XmlElement& element)
    {
        return element.toString (juce::XmlElement::TextFormat());
    }

    bool writeStoredDocument (const juce::File& target, const juce::String& text, juce::String& error)
    {
        // Without a path (no documents or settings folder was found) nothing may be written:
        // a relative name would land wherever the program happens to run.
        if (target.getFullPathName().isEmpty())
        {
            error = "could not make the folder (the documents folder could not be found)";
            return false;
        }

        const auto folder = target.getParentDirectory();

        if (! folder.createDirectory())
        {
            error = "could not make the folder " + folder.getFullPathName();
            return false;
        }

        // The temporary file sits beside the target, so the old document stays in place until the
        // new one is complete and can replace it.
        juce::TemporaryFile temporary (target, juce::TemporaryFile::useHiddenFile);
        bool written = false;

        {
            // The inner scope closes the stream before the temporary file is moved over the
            // target; Windows would not let an open file be replaced this way.
            juce::FileOutputStream stream (temporary.getFile(), 16384);

            if (stream.openedOk())
                written = stream.writeText (text, false, false, "\r\n");

            // Up to 16384 bytes wait in the buffer, so a full disk may show only at this flush.
            // The status is therefore read after it.
            stream.flush();
            written = written && stream.getStatus().wasOk();
        }

        if (! written || ! temporary.overwriteTargetFileWithTemporary())
        {
            error = "could not write " + target.getFullPathName();
            return false;
        }

        return true;
    }

    std::vector<juce::File> listStoredFiles (const juce::File& folder, const juce::String& pattern)
    {
        if (folder.getFullPathName().isEmpty() || ! folder.isDirectory())
            return {};

        const auto found = folder.findChildFiles (juce::File::findFiles, false, pattern,
                                                  juce::File::FollowSymlinks::no);
        return { found.begin(), found.end() };
    }
}
