// Screening, reading and converting the XML texts of files, the host's state and the settings.
#include "textio/GuardedXml.h"

#include "textio/Utf8.h"

#include <cstdint>
#include <cstring>
#include <set>
#include <string_view>
#include <unordered_set>
#include <utility>

namespace qarn
{
    namespace
    {
        struct Utf8Run
        {
            size_t length = 0;    // bytes of whole sequences from the start
            bool whole = false;   // false when a broken sequence ends the run
        };

        /** The whole UTF-8 sequences from the start, up to the first zero byte, the end or the
            first fault. Surrogate code points pass: juce::String holds unpaired UTF-16 that way,
            and the system writes it back so. */
        Utf8Run utf8Run (const char* data, size_t size)
        {
            const auto* bytes = reinterpret_cast<const unsigned char*> (data);
            size_t i = 0;

            while (i < size && bytes[i] != 0)
            {
                const auto length = utf8SequenceLength (bytes + i, size - i, Utf8Surrogates::pass);
                if (length == 0)
                    return { i, false };
                i += length;
            }

            return { i, true };
        }

        /** The characters XmlDocument takes into a name. It also takes letters and digits beyond
            ASCII, by the C library's locale; names the system writes are ASCII, and a text whose
            markup holds anything else is refused rather than guessed at. */
        bool isNameByte (char c) noexcept
        {
            return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == ':' || c == '.';
        }

        /** White space in every locale; the parser may skip more. */
        bool isSpaceByte (char c) noexcept
        {
            return c == ' ' || (c >= 9 && c <= 13);
        }

        bool isDigitByte (char c) noexcept
        {
            return c >= '0' && c <= '9';
        }

        int hexValue (char c) noexcept
        {
            if (isDigitByte (c))
                return c - '0';

            const auto lower = c | 0x20;
            return lower >= 'a' && lower <= 'f' ? lower - 'a' + 10 : -1;
        }

        bool startsWithIgnoringCase (const char* p, const char* word) noexcept
        {
            for (; *word != 0; ++p, ++word)
                if (*p == 0 || (*p | 0x20) != (*word | 0x20))
                    return false;
            return true;
        }

        /** Follows juce::XmlDocument through a text of whole UTF-8, byte by byte: every byte the
            markup is made of is ASCII, and no ASCII byte occurs inside a longer sequence. It takes
            each step the parser takes (readNextElement, readChildElements, readQuotedString,
            readEntity, the comment skipping) and stops at the first step the plain form does
            not have, where the parser would carry on in a way that can hang, recurse or read
            markup differently. */
        class MarkupReader
        {
        public:
            explicit MarkupReader (const char* text) noexcept
                : p (text) {}

            /** May allocate (the names met); throws only std::bad_alloc. */
            XmlScreen read()
            {
                if (! skipProlog())
                    return failure;

                int depth = 0;   // elements whose content is being read

                for (;;)
                {
                    // At the '<' of a start tag; its element sits one level below the open ones.
                    if (depth + 1 > maxXmlDepth)
                        return XmlScreen::nestsTooDeeply;

                    bool opens = false;
                    if (! readStartTag (opens))
                        return failure;

                    if (opens)
                        ++depth;

                    for (;;)
                    {
                        if (depth == 0)
                            return XmlScreen::readable;

                        const auto next = readContent();
                        if (next == Content::failed)
                            return failure;
                        if (next == Content::startTag)
                            break;
                        --depth;   // a close tag
                    }
                }
            }

        private:
            enum class Content
            {
                startTag,
                closeTag,
                failed
            };

            const char* p;
            XmlScreen failure = XmlScreen::notWellFormed;
            /** The attribute names of the tag being read, pointing into the text. A set, so that a
                tag of many attributes costs no more than its length. */
            std::unordered_set<std::string_view> namesInTag;
            /** Every element and attribute name met so far, pointing into the text. A tree, since
                it meets every name of the text and names that share a hash are easy to make. */
            std::set<std::string_view> namesInText;

            /** Notes a name of an element or attribute; false when the text has more different
                ones than any text of the system. */
            bool noteName (const char* name)
            {
                const std::string_view seen (name, static_cast<size_t> (p - name));
                if (namesInText.size() < static_cast<size_t> (maxXmlNames) || namesInText.count (seen) != 0)
                {
                    namesInText.insert (seen);
                    return true;
                }
                return fail (XmlScreen::tooLarge);
            }

            bool fail (XmlScreen why = XmlScreen::notWellFormed) noexcept
            {
                failure = why;
                return false;
            }

            /** Moves past the terminator at or after from; false when the text ends first. */
            bool skipPast (const char* from, const char* terminator) noexcept
            {
                const auto* found = std::strstr (from, terminator);
                if (found == nullptr)
                    return fail();
                p = found + std::strlen (terminator);
                return true;
            }

            void skipSpaces() noexcept
            {
                while (isSpaceByte (*p))
                    ++p;
            }

            bool isDeclaration() const noexcept
            {
                return p[1] == '!' && (startsWithIgnoringCase (p + 2, "DOCTYPE") || startsWithIgnoringCase (p + 2, "ENTITY"));
            }

            /** White space, comments and processing instructions (the XML declaration among them)
                before the document element, as parseHeader and readNextElement skip them. */
            bool skipProlog() noexcept
            {
                for (;;)
                {
                    skipSpaces();

                    if (*p != '<')
                        return fail();

                    if (std::strncmp (p, "<!--", 4) == 0)
                    {
                        if (! skipPast (p + 4, "-->"))
                            return false;
                    }
                    else if (p[1] == '?')
                    {
                        if (! skipPast (p + 2, "?>"))
                            return false;
                    }
                    else if (isDeclaration())
                    {
                        return fail (XmlScreen::declaresDocumentType);
                    }
                    else
                    {
                        return isNameByte (p[1]) || fail();
                    }
                }
            }

            /** An entity or character reference at the '&', as readEntity takes it. The parser
                reads an unknown name up to the next ';' wherever that is and parses it as
                elements when it starts with '<'; a decimal reference runs over any character;
                an empty or overlong one skips the character after it, a closing quote, say. */
            bool readReference() noexcept
            {
                ++p;

                if (*p == '#')
                {
                    ++p;
                    std::uint64_t value = 0;
                    int digits = 0;

                    if (*p == 'x' || *p == 'X')
                    {
                        for (++p; hexValue (*p) >= 0; ++p)
                        {
                            if (++digits > 8)
                                return fail();
                            value = value * 16 + static_cast<std::uint64_t> (hexValue (*p));
                        }
                    }
                    else
                    {
                        for (; isDigitByte (*p); ++p)
                        {
                            if (++digits > 12)
                                return fail();
                            value = value * 10 + static_cast<std::uint64_t> (*p - '0');
                        }
                    }

                    if (digits == 0 || *p != ';')
                        return fail();

                    ++p;
                    return value <= 0x10ffff || fail (XmlScreen::notText);
                }

                const auto* name = p;
                while (isNameByte (*p))
                    ++p;

                if (p == name || *p != ';')
                    return fail();

                ++p;
                return true;
            }

            /** A start tag from its '<' to the end of "/>" or ">", as readNextElement reads it.
                The parser keeps both of two attributes of one name, so that a reader finds the
                first and a writer of the tree keeps the last; the tag is refused instead. */
            bool readStartTag (bool& opens)
            {
                const auto* tag = ++p;
                while (isNameByte (*p))
                    ++p;
                if (! noteName (tag))
                    return false;
                namesInTag.clear();

                for (;;)
                {
                    skipSpaces();

                    if (p[0] == '/' && p[1] == '>')
                    {
                        p += 2;
                        opens = false;
                        return true;
                    }

                    if (*p == '>')
                    {
                        ++p;
                        opens = true;
                        return true;
                    }

                    if (! isNameByte (*p))
                        return fail();

                    const auto* name = p;
                    while (isNameByte (*p))
                        ++p;

                    if (! namesInTag.emplace (name, static_cast<size_t> (p - name)).second)
                        return fail();
                    if (namesInTag.size() > static_cast<size_t> (maxXmlAttributes))
                        return fail (XmlScreen::tooLarge);
                    if (! noteName (name))
                        return false;

                    skipSpaces();
                    if (*p != '=')
                        return fail();

                    ++p;
                    skipSpaces();
                    const auto quote = *p;
                    if (quote != '"' && quote != '\'')
                        return fail();

                    for (++p; *p != quote;)
                    {
                        if (*p == 0)
                            return fail();
                        if (*p != '&')
                            ++p;
                        else if (! readReference())
                            return false;
                    }
                    ++p;
                }
            }

            /** Content up to the next start tag (left unread) or close tag (read), as
                readChildElements reads it. A processing instruction there is refused: when text
                follows one, the parser steps back before it and skips it again without end. */
            Content readContent() noexcept
            {
                for (;;)
                {
                    const auto c = *p;

                    if (c == 0)
                        return refuse();

                    if (c == '&')
                    {
                        if (! readReference())
                            return Content::failed;
                        continue;
                    }

                    if (c != '<')
                    {
                        ++p;
                        continue;
                    }

                    if (std::strncmp (p, "<!--", 4) == 0)
                    {
                        if (! skipPast (p + 4, "-->"))
                            return Content::failed;
                    }
                    else if (p[1] == '/')
                    {
                        // The parser takes everything up to the next '>' as the close tag.
                        return skipPast (p, ">") ? Content::closeTag : Content::failed;
                    }
                    else if (std::strncmp (p, "<![CDATA[", 9) == 0)
                    {
                        if (! skipPast (p + 9, "]]>"))
                            return Content::failed;
                    }
                    else if (isDeclaration())
                    {
                        return refuse (XmlScreen::declaresDocumentType);
                    }
                    else if (isNameByte (p[1]))
                    {
                        return Content::startTag;
                    }
                    else
                    {
                        return refuse();
                    }
                }
            }

            Content refuse (XmlScreen why = XmlScreen::notWellFormed) noexcept
            {
                fail (why);
                return Content::failed;
            }
        };

        void deleteTextNodes (juce::XmlElement& element)
        {
            element.deleteAllTextElements();

            for (auto* child : element.getChildIterator())
                deleteTextNodes (*child);
        }

        juce::String textOfBytes (const char* bytes, size_t length)
        {
            if (length == 0)
                return {};

            return juce::String (juce::CharPointer_UTF8 (bytes), juce::CharPointer_UTF8 (bytes + length));
        }
    }

    XmlScreen screenXmlText (const juce::String& text)
    {
        // Not getNumBytesAsUTF8, which decodes and stops early at some broken sequences.
        const auto* bytes = text.toRawUTF8();
        const auto length = std::strlen (bytes);

        if (length > maxXmlTextBytes)
            return XmlScreen::tooLarge;

        if (! utf8Run (bytes, length).whole)
            return XmlScreen::notText;

        return MarkupReader (bytes).read();
    }

    std::unique_ptr<juce::XmlElement> parseXmlText (const juce::String& text)
    {
        if (screenXmlText (text) != XmlScreen::readable)
            return nullptr;

        return juce::parseXML (text);
    }

    juce::String loadXmlFileText (const juce::File& file)
    {
        juce::MemoryBlock block;
        return loadCappedFile (file, block) ? xmlTextOfBytes (block.getData(), block.getSize()) : juce::String();
    }

    bool loadCappedFile (const juce::File& file, juce::MemoryBlock& bytes)
    {
        bytes.reset();

        if (file.getFullPathName().isEmpty() || ! file.existsAsFile())
            return false;

        juce::FileInputStream stream (file);

        if (! stream.openedOk())
            return false;

        juce::MemoryBlock block;
        const auto read = stream.readIntoMemoryBlock (block, maxXmlFileBytes + 1);

        if (read > static_cast<size_t> (maxXmlFileBytes) || ! stream.getStatus().wasOk())
            return false;

        bytes = std::move (block);
        return true;
    }

    juce::String xmlTextOfBytes (const void* data, size_t size)
    {
        if (data == nullptr || size > static_cast<size_t> (maxXmlFileBytes))
            return {};

        const auto* bytes = static_cast<const char*> (data);

        if (size >= 2 && (juce::CharPointer_UTF16::isByteOrderMarkBigEndian (bytes) || juce::CharPointer_UTF16::isByteOrderMarkLittleEndian (bytes)))
            return juce::String::createStringFromData (bytes, static_cast<int> (size));

        const size_t start = size >= 3 && juce::CharPointer_UTF8::isByteOrderMark (bytes) ? 3 : 0;
        const auto run = utf8Run (bytes + start, size - start);
        return run.whole ? textOfBytes (bytes + start, run.length) : juce::String();
    }

    juce::String utf8TextBeforeFault (const void* data, size_t size)
    {
        if (data == nullptr)
            return {};

        const auto* bytes = static_cast<const char*> (data);
        return textOfBytes (bytes, utf8Run (bytes, size).length);
    }

    juce::ValueTree treeFromXml (juce::XmlElement& element)
    {
        deleteTextNodes (element);
        return juce::ValueTree::fromXml (element);
    }
}
