// The one way a stored or received XML text reaches JUCE's parser: files are read with a size cap,
// texts are screened first, and elements become trees without text nodes. Any thread; no state.
#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <cstddef>
#include <memory>

namespace qarn
{
    /** Why a text is kept from JUCE's parser, which hangs or crashes on some texts: XmlDocument
        loops forever on some entity declarations and on a processing instruction followed by
        text inside an element, expands an entity that names itself until the stack runs out,
        parses the name of an unknown entity as elements when it holds markup, and descends one
        stack frame per nesting level. The screen reads a text as the parser does, up to the end
        of the document element, and passes only the plain form every file and state of the
        system has; what it passes, the parser reads the same way. */
    enum class XmlScreen
    {
        readable,
        /** Not whole UTF-8: a broken sequence (juce::String steps over the bytes a lead byte
            announces without looking, so walking such a text reads past its end) or a longer form
            of a shorter one (JUCE decodes a longer form of '<' as '<'). Or a character reference
            to a code point above U+10FFFF, which the parser turns into broken bytes that would
            keep the text it went into from being read again once saved. */
        notText,
        /** A document type or entity declaration, which no text of the system holds. */
        declaresDocumentType,
        /** Elements nested more than maxXmlDepth levels deep. */
        nestsTooDeeply,
        /** More than any text of the system holds: a text longer than maxXmlTextBytes, an element
            with more than maxXmlAttributes attributes, or more than maxXmlNames different names
            of elements and attributes. JUCE's parser puts every such name into one pool for the
            whole process, each into a sorted list, so its time grows with the square of their
            number (96,000 names took it half a second) and the names stay for the life of
            the process. */
        tooLarge,
        /** No document element, one cut short, or markup the parser would misread: a processing
            instruction, a comment or a '<' inside a tag or an element, an unquoted attribute
            value, an attribute given twice in one tag, a '&' that starts no plain entity or
            character reference. */
        notWellFormed
    };

    /** Elements nest at most this many levels deep, the document element being the first.
        The deepest text the system writes, a saved session, nests 5 levels, a map file 2, a
        shared mapping 3 and a preset 2. JUCE's parser, the tree made from its result and their
        destruction take about 320 bytes of stack per level in a release build and 1.3 KB under
        the address sanitizer, so even the deepest text passed stays within 100 KB of stack,
        well within what any thread a host calls from has. */
    inline constexpr int maxXmlDepth = 64;

    /** No element the system writes holds more than 39 attributes (the tool settings, "Editor",
        in a session and in the saved defaults); the screen passes up to this many. */
    inline constexpr int maxXmlAttributes = 256;

    /** Different names of elements and attributes in one text. Every text of the system names its
        elements and attributes from a fixed list: a whole session uses about 130, a preset 7, a
        map file under a dozen. This many new names cost JUCE's parser well under a millisecond,
        and about a tenth of a second in a build for fuzzing, where 4096 took it most of a second. */
    inline constexpr int maxXmlNames = 1024;

    /** The longest text passed. The largest state the system can write is about 20 MB: 64 slots
        with sources come to some 200 KB, and three of its texts can come from files of up to
        maxXmlFileBytes (a preset's name, a board preset's name, an imported map's mappings),
        which the writer escapes into up to six bytes for each character ('"' as "&quot;"). */
    inline constexpr std::size_t maxXmlTextBytes = 32 * 1024 * 1024;

    /** Files above this size are never read as XML. A preset of every parameter holds about
        3 KB, a calibration a few hundred bytes, and a map of 500 entries with long names and
        ports about 110 KB, so anything this large is some other file. */
    inline constexpr juce::int64 maxXmlFileBytes = 1024 * 1024;

    /** Says whether parseXmlText would hand the text to JUCE's parser, and if not, why. The length
        of the text is checked first, then the UTF-8 of the whole text, then the first problem in
        reading order wins; markup after the document element, which the parser never reads, is
        not looked at. */
    [[nodiscard]] XmlScreen screenXmlText (const juce::String& text);

    /** The document element, or nullptr when the screen refuses the text or the parser finds no
        element in it. The text is parsed, never a file, so nothing a document names is opened. */
    [[nodiscard]] std::unique_ptr<juce::XmlElement> parseXmlText (const juce::String& text);

    /** The whole content of a file as XmlDocument reads one: UTF-16 with its byte-order mark, or
        UTF-8 with or without one, up to the first zero byte. Empty when it is no file, is larger
        than maxXmlFileBytes, cannot be read or is not whole UTF-8. At most one byte past the cap
        is read, whatever size the file reports (a device that never ends reports 0). */
    [[nodiscard]] juce::String loadXmlFileText (const juce::File& file);

    /** The whole content of a file of at most maxXmlFileBytes into bytes; false (and bytes empty)
        when it is no file, is larger or cannot be read. At most one byte past the cap is read. */
    [[nodiscard]] bool loadCappedFile (const juce::File& file, juce::MemoryBlock& bytes);

    /** Bytes as loadXmlFileText reads a file's: UTF-16 with its byte-order mark, or whole UTF-8
        with or without one, up to the first zero byte; empty for anything else, and for more
        than maxXmlFileBytes. */
    [[nodiscard]] juce::String xmlTextOfBytes (const void* data, size_t size);

    /** The text of UTF-8 bytes received whole or not: everything before the first zero byte or
        broken sequence. The parser never reads past the document element, so a fault after it
        does not matter, and a document the fault cuts is refused as unfinished. */
    [[nodiscard]] juce::String utf8TextBeforeFault (const void* data, size_t size);

    /** juce::ValueTree::fromXml after the text and CDATA nodes are deleted at every level: a tree
        cannot hold them, and fromXml stops a debug build at each. The recursion follows the
        nesting, which the screen bounds. */
    [[nodiscard]] juce::ValueTree treeFromXml (juce::XmlElement& element);
}
