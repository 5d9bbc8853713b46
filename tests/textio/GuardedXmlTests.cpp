// The guard in front of JUCE's XML parser: every kind of text that hangs or crashes the parser,
// the plain forms that pass, the nesting bound, the file read and the tree made of an element.
#include <gtest/gtest.h>

#include "midimap/MidiMapTree.h"
#include "textio/GuardedXml.h"
#include "storage/PresetFiles.h"
#include "storage/PresetParameters.h"
#include "storage/SessionStateTestData.h"
#include "support/ParametersFixture.h"
#include "support/TempHome.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <iterator>
#include <memory>
#include <string>

using qarn::XmlScreen;

namespace
{
    /** A text holding exactly these bytes, broken UTF-8 included. */
    juce::String rawText (const std::string& bytes)
    {
        return juce::String (juce::CharPointer_UTF8 (bytes.data()), juce::CharPointer_UTF8 (bytes.data() + bytes.size()));
    }

    std::string repeated (const std::string& part, int times)
    {
        std::string text;
        for (int i = 0; i < times; ++i)
            text += part;
        return text;
    }

    /** Elements nested that many levels, the document element being the first, all closed. */
    std::string nested (int levels)
    {
        return repeated ("<a>", levels) + repeated ("</a>", levels);
    }

    int depthOf (const juce::XmlElement& element)
    {
        int deepest = 0;
        for (const auto* child : element.getChildIterator())
            deepest = std::max (deepest, depthOf (*child));
        return deepest + (element.isTextElement() ? 0 : 1);
    }

    struct ScreenCase
    {
        const char* name;
        std::string bytes;
        XmlScreen expected;
    };

    const ScreenCase screenCases[] = {
        // The plain forms, and the XML that hand-written files use.
        { "what JUCE writes", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<MidiMap port=\"a &amp; b &lt;1&gt; &quot;c&quot;\">\r\n"
                              "  <Map channel=\"0\" cc=\"74\" target=\"param:cutoff\" name=\"&#13;&#10;&#9;\"/>\r\n</MidiMap>\r\n",
          XmlScreen::readable },
        { "comments and instructions before the document element", "<!-- saved by hand --><?xml version=\"1.0\"?>\n<?app x?><a/>",
          XmlScreen::readable },
        { "comments, CDATA, text and references inside", "<a><!-- </a> > --><![CDATA[<b></a>]]> text &AMP; &#x41;&#65; &lt;b&gt; <b/></a>",
          XmlScreen::readable },
        { "single quotes, '<' and '>' in values, no space between attributes", "<a b='x<y>z' c=\"'\"d='\"'/>", XmlScreen::readable },
        { "an entity no document declares", "<a b=\"&nbsp;\">&x-y.z;</a>", XmlScreen::readable },
        { "the largest code point and a surrogate as JUCE writes one", "<a b=\"&#x10FFFF;&#1114111;\xed\xa0\x80\"/>", XmlScreen::readable },
        { "whatever follows the document element", "<a/><?x?><!DOCTYPE b>&<<<", XmlScreen::readable },
        { "64 levels", nested (64), XmlScreen::readable },
        { "one name in several tags, and names that differ in case", "<a b=\"1\" B=\"2\"><c b=\"3\"/><c b=\"4\"/></a>", XmlScreen::readable },

        { "broken UTF-8 in a value", "<a b=\"\xc3\"/>", XmlScreen::notText },
        { "broken UTF-8 after the document element", "<a/>\xf0", XmlScreen::notText },
        { "an overlong '<', which JUCE decodes as one", "<a>\xc0\xbc</a>", XmlScreen::notText },
        { "a five-byte sequence", "<a b=\"\xf8\x88\x80\x80\x80\"/>", XmlScreen::notText },
        { "a longer form of a three-byte sequence", "<a b=\"\xe0\x80\xbc\"/>", XmlScreen::notText },
        { "UTF-8 above U+10FFFF", "<a b=\"\xf4\x90\x80\x80\"/>", XmlScreen::notText },
        { "a reference above U+10FFFF", "<a b=\"&#x110000;\"/>", XmlScreen::notText },
        { "a decimal reference that wraps to a negative character", "<a>&#4294967295;</a>", XmlScreen::notText },

        // XmlDocument loops forever expanding these, or recurses until the stack runs out.
        { "entities that grow", "<!DOCTYPE a [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;\">]><a b=\"&b;\"/>",
          XmlScreen::declaresDocumentType },
        { "an entity that names itself", "<!DOCTYPE a [<!ENTITY y \"1\"> <!ENTITY x \"abcd&x;\">]><a b=\"&x;\"/>",
          XmlScreen::declaresDocumentType },
        { "an external document type", "<?xml version=\"1.0\"?><!DOCTYPE a SYSTEM \"/etc/passwd\"><a/>", XmlScreen::declaresDocumentType },
        { "a declaration in lower case", "<!doctype a [<!entity q \"w\">]><a/>", XmlScreen::declaresDocumentType },
        { "an entity declared alone", "<!ENTITY q \"w\"><a/>", XmlScreen::declaresDocumentType },
        { "a declaration inside an element", "<a><!DOCTYPE b></a>", XmlScreen::declaresDocumentType },

        // The parser descends one stack frame per level.
        { "65 levels", nested (65), XmlScreen::nestsTooDeeply },
        { "an empty element one level too deep", repeated ("<a>", 64) + "<b/>" + repeated ("</a>", 64), XmlScreen::nestsTooDeeply },
        { "200000 levels never closed", repeated ("<a>", 200000), XmlScreen::nestsTooDeeply },

        { "nothing", "", XmlScreen::notWellFormed },
        { "blanks", " \r\n\t", XmlScreen::notWellFormed },
        { "plain text", "cutoff = CC 74", XmlScreen::notWellFormed },
        { "a mark before the declaration", "\xef\xbb\xbf<a/>", XmlScreen::notWellFormed },
        { "cut inside the document element", "<a><b/>", XmlScreen::notWellFormed },
        { "cut inside a value", "<a b=\"1", XmlScreen::notWellFormed },
        { "an unfinished comment", "<a><!-- </a>", XmlScreen::notWellFormed },
        { "an unfinished CDATA section", "<a><![CDATA[</a>", XmlScreen::notWellFormed },
        { "an unfinished declaration", "<?xml version=\"1.0\"", XmlScreen::notWellFormed },
        { "a close tag without its '>'", "<a></a", XmlScreen::notWellFormed },
        // When text follows an instruction inside an element, the parser steps back before the
        // instruction and skips it again, without end.
        { "an instruction inside an element", "<a><?p?>x</a>", XmlScreen::notWellFormed },
        // The parser reads an unknown entity's name up to the next ';' and parses it as elements
        // when it starts with '<', so this nests 100000 levels where the close tags seem to
        // balance the open ones.
        { "an entity name holding a close tag", "<r>" + repeated ("<a>&</a>;", 100000) + "</r>", XmlScreen::notWellFormed },
        // The parser skips a comment inside a tag, so every "/>" here is hidden and every tag
        // opens an element.
        { "a comment inside a tag", "<r>" + repeated ("<a <!-- /> -->>", 100000) + "</r>", XmlScreen::notWellFormed },
        { "a bare '&'", "<a b=\"x & y\"/>", XmlScreen::notWellFormed },
        { "a decimal reference with a letter", "<a>&#1a;</a>", XmlScreen::notWellFormed },
        // The parser skips the character after an empty or overlong hexadecimal reference.
        { "an empty reference before the closing quote", "<a b=\"&#x\"/>", XmlScreen::notWellFormed },
        { "nine hexadecimal digits", "<a>&#x000000041;</a>", XmlScreen::notWellFormed },
        { "an unquoted value", "<a b=1/>", XmlScreen::notWellFormed },
        { "a space after '<'", "< a/>", XmlScreen::notWellFormed },
        { "a name beyond ASCII", "<a\xc3\xa9/>", XmlScreen::notWellFormed },
        // The parser keeps both; a reader takes the first and a writer the last.
        { "an attribute given twice", "<a b=\"1\" c=\"\" b=\"2\"/>", XmlScreen::notWellFormed },
        { "an attribute given twice deeper down", "<a b=\"1\"><c d='1' e='' d='1'/></a>", XmlScreen::notWellFormed },
        { "a control character in a tag", "<a\x1c b=\"1\"/>", XmlScreen::notWellFormed },
        { "an instruction in a tag", "<a <?p?>/>", XmlScreen::notWellFormed },
    };

    void PrintTo (const ScreenCase& c, std::ostream* os)
    {
        *os << c.name;
    }

    class ScreenedTexts : public testing::TestWithParam<ScreenCase>
    {
    };
}

TEST_P (ScreenedTexts, GetTheirReasonAndReachTheParserOnlyWhenReadable)
{
    const auto text = rawText (GetParam().bytes);
    EXPECT_EQ (qarn::screenXmlText (text), GetParam().expected);

    const auto element = qarn::parseXmlText (text);
    EXPECT_EQ (element != nullptr, GetParam().expected == XmlScreen::readable);
}

INSTANTIATE_TEST_SUITE_P (GuardedXml, ScreenedTexts, testing::ValuesIn (screenCases),
                          [] (const auto& testCase)
                          {
                              std::string name;
                              for (const auto* c = testCase.param.name; *c != 0; ++c)
                                  if (std::isalnum (static_cast<unsigned char> (*c)))
                                      name += *c;
                              return name;
                          });

TEST (GuardedXml, TheDeepestTextPassedParsesWhole)
{
    const auto element = qarn::parseXmlText (nested (qarn::maxXmlDepth));
    ASSERT_NE (element, nullptr);
    EXPECT_EQ (depthOf (*element), qarn::maxXmlDepth);
}

namespace
{
    /** Parses texts one at a time on a thread with a 48 KB stack. The texts below nest at most
        five levels where the screen passes them, which takes under 30 KB even under the address
        sanitizer; a text the screen misjudges by the 200 levels below takes more than 70 KB and
        crashes, rather than passing unseen on a large stack. */
    class SmallStackParser : public juce::Thread
    {
    public:
        SmallStackParser()
            : juce::Thread ("guarded parse", 48 * 1024) { startThread(); }

        ~SmallStackParser() override
        {
            signalThreadShouldExit();
            textReady.signal();
            stopThread (10000);
        }

        /** Parses the text and returns once the parse has ended. A parse that never ends holds
            the test until CTest's time limit, whatever the machine's load, so no slow parse on
            a busy machine is taken for a loop. */
        void parse (const juce::String& textToParse)
        {
            text = textToParse;
            textReady.signal();
            parsed.wait (-1);
        }

        void run() override
        {
            for (;;)
            {
                textReady.wait();
                if (threadShouldExit())
                    return;
                (void) qarn::parseXmlText (text);
                parsed.signal();
            }
        }

    private:
        juce::String text;   // handed over by the two events
        juce::WaitableEvent textReady, parsed;
    };
}

// Each run of up to four of these pieces, repeated, is a text the screen may misjudge against
// the parser, as the guard this one replaced misjudged two such runs.
TEST (GuardedXml, NoTextItPassesTakesTheParserPastTheBoundOrIntoALoop)
{
    const char* const pieces[] = { "<a>", "</a>", "<a/>", "<a ", "b='", "'", "\"", ">", "/>", "&", ";", "#",
                                   "<!--", "-->", "<?", "?>", "<![CDATA[", "]]>", "x" };
    constexpr int pieceCount = static_cast<int> (std::size (pieces));
    SmallStackParser parser;
    int parsed = 0;

    for (int length = 1; length <= 4; ++length)
    {
        const auto runs = static_cast<int> (std::pow (pieceCount, length));

        for (int n = 0; n < runs; ++n)
        {
            std::string run;
            for (int i = 0, k = n; i < length; ++i, k /= pieceCount)
                run += pieces[k % pieceCount];

            // Without a '<' the parser opens no element; enough repeats pass the bound when the
            // screen counts any level for the run, so what passes nests at most five levels.
            if (run.find ('<') == std::string::npos || qarn::screenXmlText (rawText ("<r>" + repeated (run, qarn::maxXmlDepth + 2) + "</r>")) != XmlScreen::readable)
                continue;

            const auto text = rawText ("<r>" + repeated (run, 200) + "</r>");
            if (qarn::screenXmlText (text) != XmlScreen::readable)
                continue;

            ++parsed;
            SCOPED_TRACE (run);
            parser.parse (text);
        }
    }

    EXPECT_GT (parsed, 100);
}

TEST (GuardedXml, TheDeepestAndLargestTextsTheSystemWritesPassWithRoomToSpare)
{
    qarn::test::ParameterTree processor;
    std::vector<qarn::MidiMapping> mappings;
    for (int i = 0; i < 500; ++i)
        mappings.push_back ({ i % 17, i % 128, "param:aLongParameterName" + juce::String (i), "A mapping with a long name " + juce::String (i),
                              "usb-Vendor_Controller_Name-00 port " + juce::String (i), "Vendor Controller Name MIDI 1" });

    auto session = qarn::test::sessionAtTheTop();
    session.parameters = processor.tree.copyState();
    session.mappings = mappings;

    const juce::String texts[] = {
        qarn::writeSessionState (session).toXmlString(),
        qarn::midiMapToValueTreeWithPort (mappings, "usb-Vendor_Controller_Name-00", "Vendor Controller Name MIDI 1").toXmlString(),
        qarn::presets::presetToXml (qarn::presets::capturePreset (processor.tree, qarn::presets::Kind::everything, "Everything")),
    };

    for (const auto& text : texts)
    {
        const auto element = qarn::parseXmlText (text);
        ASSERT_NE (element, nullptr);
        EXPECT_LE (depthOf (*element) * 8, qarn::maxXmlDepth);
    }

    // The session travels in the host's block, which has no cap; files do.
    EXPECT_LE (static_cast<juce::int64> (texts[1].getNumBytesAsUTF8()) * 8, qarn::maxXmlFileBytes);
    EXPECT_LE (static_cast<juce::int64> (texts[2].getNumBytesAsUTF8()) * 8, qarn::maxXmlFileBytes);
}

//==============================================================================
namespace
{
    struct FileCase
    {
        const char* name;
        std::string bytes;
        const char* text;   // nullptr: nothing is read
    };

    std::string utf16 (const char* ascii, bool bigEndian)
    {
        std::string bytes = bigEndian ? "\xfe\xff" : "\xff\xfe";
        for (const auto* c = ascii; *c != 0; ++c)
            bytes += bigEndian ? std::string { '\0', *c } : std::string { *c, '\0' };
        return bytes;
    }
}

TEST (GuardedXml, FilesAreReadAsXmlDocumentReadsThemUpToTheCap)
{
    const auto atCap = "<a b=\"" + std::string (static_cast<size_t> (qarn::maxXmlFileBytes) - 9, 'x') + "\"/>";

    const FileCase cases[] = {
        { "UTF-8", "<a b=\"\xc3\xa4\"/>", "<a b=\"\xc3\xa4\"/>" },
        { "UTF-8 with its mark", "\xef\xbb\xbf<a/>", "<a/>" },
        { "UTF-16 little-endian with its mark", utf16 ("<a b=\"1\"/>", false), "<a b=\"1\"/>" },
        { "UTF-16 big-endian with its mark", utf16 ("<a b=\"1\"/>", true), "<a b=\"1\"/>" },
        { "up to a zero byte", std::string ("<a/>\0\xff", 6), "<a/>" },
        { "empty", "", "" },
        { "broken UTF-8", "<a b=\"\xe4\"/>", nullptr },
        { "broken UTF-8 after the document element", "<a/>\xc3", nullptr },
        { "a sequence cut by the end", "<a/>\xe2\x99", nullptr },
        { "one byte over the cap", atCap + " ", nullptr },
    };

    qarn::test::TempHome home;
    const auto file = home.home().getChildFile ("text.xml");

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ASSERT_TRUE (file.replaceWithData (c.bytes.data(), c.bytes.size()));
        EXPECT_EQ (qarn::loadXmlFileText (file), c.text != nullptr ? juce::String (juce::CharPointer_UTF8 (c.text)) : juce::String());
    }

    ASSERT_TRUE (file.replaceWithData (atCap.data(), atCap.size()));
    EXPECT_EQ (qarn::loadXmlFileText (file).getNumBytesAsUTF8(), static_cast<size_t> (qarn::maxXmlFileBytes));

    for (const auto& notAFile : { home.home(), home.home().getChildFile ("missing.xml"), juce::File() })
        EXPECT_EQ (qarn::loadXmlFileText (notAFile), juce::String());
}

TEST (GuardedXml, ReceivedBytesGiveTheTextBeforeTheirFirstFault)
{
    const struct
    {
        const char* name;
        std::string bytes;
        const char* text;
    } cases[] = {
        { "whole", "<a b=\"\xc3\xa4\"/>", "<a b=\"\xc3\xa4\"/>" },
        { "a sequence cut by the end", "<a/>\xf0", "<a/>" },
        { "a broken sequence inside", "<a b=\"\xc3x\"/>", "<a b=\"" },
        { "a zero byte", std::string ("<a/>\0<b/>", 9), "<a/>" },
        { "nothing", "", "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (qarn::utf8TextBeforeFault (c.bytes.data(), c.bytes.size()), juce::String (juce::CharPointer_UTF8 (c.text)));
    }

    EXPECT_EQ (qarn::utf8TextBeforeFault (nullptr, 10), juce::String());
}

TEST (GuardedXml, TheTreeOfAnElementHoldsNoTextAtAnyLevel)
{
    auto element = qarn::parseXmlText ("<a x=\"1\">one<b>two<![CDATA[three]]><c y=\"2\"/>four</b>five</a>");
    ASSERT_NE (element, nullptr);

    const auto tree = qarn::treeFromXml (*element);
    juce::ValueTree expected ("a", { { "x", "1" } }, { juce::ValueTree ("b", {}, { juce::ValueTree ("c", { { "y", "2" } }) }) });
    EXPECT_TRUE (tree.isEquivalentTo (expected)) << tree.toXmlString();
}
