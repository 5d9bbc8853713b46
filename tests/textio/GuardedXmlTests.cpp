// The guard in front of JUCE's XML parser: every kind of text that hangs or crashes the parser,
// the plain forms that pass, the nesting bound, the file read and the tree made of an element.
#include <gtest/gtest.h>

#include "midimap/MapPresetFiles.h"
#include "midimap/MidiMapTree.h"
#include "textio/GuardedXml.h"
#include "storage/PresetFiles.h"
#include "storage/PresetParameters.h"
#include "storage/SessionStateCompare.h"
#include "storage/SessionStateTestData.h"
#include "support/ParametersFixture.h"
#include "support/TempHome.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <iterator>
#include <memory>
#include <set>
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

    /** One element with that many attributes a0, a1 ... */
    std::string withAttributes (int count)
    {
        std::string text = "<r";
        for (int i = 0; i < count; ++i)
            text += " a" + std::to_string (i) + "=\"\"";
        return text + "/>";
    }

    /** That many different names: the root r, then elements n0, n1 ... under it, each with an
        attribute a0, a1 ... of its own. */
    std::string withNames (int names)
    {
        std::string text = "<r>";
        for (int i = 0, left = names - 1; left > 0; ++i, left -= 2)
            text += "<n" + std::to_string (i) + (left > 1 ? " a" + std::to_string (i) + "=\"\"" : "") + "/>";
        return text + "</r>";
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
        { "256 attributes in one element", withAttributes (256), XmlScreen::readable },
        { "1024 different names", withNames (1024), XmlScreen::readable },
        { "names used again and again", "<r>" + repeated ("<n a=\"1\" b=\"2\"><m c=\"\"/></n>", 20000) + "</r>", XmlScreen::readable },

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

        // JUCE's parser keeps every name it meets in one pool for the whole process, put in a
        // sorted list one by one.
        { "257 attributes in one element", withAttributes (257), XmlScreen::tooLarge },
        { "1025 different names", withNames (1025), XmlScreen::tooLarge },
        { "4096 different names", withNames (4096), XmlScreen::tooLarge },
        { "96000 different names", withNames (96000), XmlScreen::tooLarge },
        { "too many names in a text cut short", withNames (1025).substr (0, withNames (1025).size() - 4), XmlScreen::tooLarge },
        { "another fault before too many names", "<r><a b=1/>" + withNames (1025) + "</r>", XmlScreen::notWellFormed },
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

namespace
{
    /** The most attributes any element of the tree holds; names collects every element and
        attribute name. */
    int mostAttributes (const juce::XmlElement& element, std::set<juce::String>& names)
    {
        names.insert (element.getTagName());
        int most = element.getNumAttributes();
        for (int i = 0; i < element.getNumAttributes(); ++i)
            names.insert (element.getAttributeName (i));
        for (const auto* child : element.getChildIterator())
            most = std::max (most, mostAttributes (*child, names));
        return most;
    }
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
        std::set<juce::String> names;
        EXPECT_LE (mostAttributes (*element, names) * 4, qarn::maxXmlAttributes);
        EXPECT_LE (static_cast<int> (names.size()) * 4, qarn::maxXmlNames);
    }

    // The session travels in the host's block, which has no cap; files do.
    EXPECT_LE (static_cast<juce::int64> (texts[1].getNumBytesAsUTF8()) * 8, qarn::maxXmlFileBytes);
    EXPECT_LE (static_cast<juce::int64> (texts[2].getNumBytesAsUTF8()) * 8, qarn::maxXmlFileBytes);
}

namespace
{
    /** The largest state the writers can make, its long texts made of the character given: every
        slot full, every port and clock output named with 256 characters, a preset and a board
        preset with the longest name a preset file can hold, the mappings of the largest map file
        the reader takes (one named with all its characters), and besides a learned mapping on
        long ports for every parameter and 200 on-screen targets. */
    qarn::SessionState largestState (qarn::test::ParameterTree& processor, char character)
    {
        const auto text = [character] (std::size_t count)
        { return juce::String::repeatedString (juce::String::charToString (character), static_cast<int> (count)); };
        const auto longPort = text (256);

        auto session = qarn::test::sessionAtTheTop();
        session.parameters = processor.tree.copyState();
        for (auto* port : { &session.midiInputIdentifier, &session.midiInputName, &session.controllerInputIdentifier, &session.controllerInputName,
                            &session.notesInputIdentifier, &session.notesInputName, &session.midiOutputIdentifier, &session.midiOutputName,
                            &session.patternPortIdentifier, &session.patternPortName, &session.tb03InputIdentifier, &session.tb03InputName,
                            &session.tb03OutputIdentifier, &session.tb03OutputName })
            *port = longPort;
        session.clockTargets.clear();
        for (int i = 0; i < 16; ++i)
            session.clockTargets.push_back ({ "out-" + juce::String (i) + longPort, longPort });
        session.presetName = session.boardPreset = text (static_cast<std::size_t> (qarn::maxXmlFileBytes));

        const std::string head = "<MidiMap><Map channel='16' cc='127' target='param:cutoff' name='", tail = "'/></MidiMap>";
        const auto mapText = head + std::string (static_cast<std::size_t> (qarn::maxXmlFileBytes) - head.size() - tail.size(), character) + tail;
        qarn::MidiMapFile map;
        EXPECT_EQ (qarn::readMidiMapText (rawText (mapText), "largest.vntrmap", map), "");
        session.mappings = map.mappings;

        for (const auto* parameter : processor.host.getParameters())
            if (const auto* ranged = dynamic_cast<const juce::RangedAudioParameter*> (parameter); ranged != nullptr && ranged->paramID != "cutoff")
                session.mappings.push_back ({ 16, 127, "param:" + ranged->paramID, ranged->getName (64), longPort, longPort });
        for (int i = 0; i < 200; ++i)
            session.mappings.push_back ({ 16, 127, "ui:anArea.anAction" + juce::String (i), "An on-screen control", longPort, longPort });
        return session;
    }
}

// Its long texts of '"', which the writer escapes into six bytes each, make the longest text: it
// passes the screen with room to spare. Of plain letters it also reads back whole, so the bounds
// never refuse a state the system wrote.
TEST (GuardedXml, TheLargestStateTheWritersCanMakePassesTheScreen)
{
    qarn::test::ParameterTree processor;

    const auto longest = qarn::test::hostBlock (qarn::writeSessionState (largestState (processor, '"')));
    EXPECT_LE (longest.getSize() * 3 / 2, qarn::maxXmlTextBytes) << longest.getSize() << " bytes";
    const auto text = qarn::utf8TextBeforeFault (juce::addBytesToPointer (longest.getData(), 8), longest.getSize() - 8);
    EXPECT_EQ (qarn::screenXmlText (text), XmlScreen::readable);

    const auto plain = largestState (processor, 'x');
    const auto block = qarn::test::hostBlock (qarn::writeSessionState (plain));
    const auto read = qarn::readSessionStateData (block.getData(), static_cast<int> (block.getSize()));
    ASSERT_TRUE (read.value.has_value()) << read.error;
    EXPECT_EQ (qarn::test::firstDifference (*read.value, plain), "");
}

TEST (GuardedXml, ATextLongerThanAnyTheSystemWritesIsRefusedUnread)
{
    const std::string root = "<a/>";
    EXPECT_EQ (qarn::screenXmlText (rawText (root + std::string (qarn::maxXmlTextBytes - root.size(), ' '))), XmlScreen::readable);
    EXPECT_EQ (qarn::screenXmlText (rawText (root + std::string (qarn::maxXmlTextBytes - root.size() + 1, ' '))), XmlScreen::tooLarge);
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
