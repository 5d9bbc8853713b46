// The <MidiMap> tree: its exact XML, the strict reader's every refusal, what it accepts, and
// lists with extreme in-range values written and read back.
#include <gtest/gtest.h>

#include "MappingBuilders.h"
#include "midimap/MappingList.h"
#include "midimap/MidiMapTree.h"
#include "textio/GuardedXml.h"

using namespace qarn;
using qarn::test::mapping;
using qarn::test::utf8;

namespace
{
    // Text that does not parse comes back as an invalid tree, the same thing the refusal cases use
    // on purpose, so callers have to tell the two apart themselves.
    juce::ValueTree treeOf (const juce::String& xml)
    {
        auto element = parseXmlText (xml);
        return element != nullptr ? treeFromXml (*element) : juce::ValueTree();
    }

    // JUCE's XML writer may end its lines with CR LF; the expected texts below use a bare LF, so
    // the line ends are made equal before comparing.
    juce::String xmlOf (const juce::ValueTree& tree)
    {
        return tree.createXml()->toString().replace ("\r\n", "\n");
    }

    /** What a caller held before a read; a refused read must leave it as it was. */
    const std::vector<MidiMapping> previousList { mapping (0, 1, "param:previous", "", "", "kept") };
}

TEST (MidiMapTree, WritesOneMapPerEntryWithEachPortTextThatHoldsSomething)
{
    // mapping takes channel, cc, target, port, port name and name in that order, while the writer
    // puts name before port. The third entry has a port name but an empty port, to show that the
    // two are written independently of each other.
    const std::vector<MidiMapping> list {
        mapping (0, 74, "param:cutoff", "", "", "cutoff"),
        mapping (16, 127, "ui:pattern.undo", "usb-1", "Knobs", "undo"),
        mapping (3, 5, "param:waveform=1", "", "a name without its port", "saw"),
    };

    // The line break before portName in the second entry comes from JUCE's XML writer, which wraps
    // a tag once the attributes already on the line are long enough. It is part of the exact text
    // but holds no data.
    EXPECT_EQ (xmlOf (midiMapToValueTree (list)),
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n"
               "<MidiMap>\n"
               "  <Map channel=\"0\" cc=\"74\" target=\"param:cutoff\" name=\"cutoff\"/>\n"
               "  <Map channel=\"16\" cc=\"127\" target=\"ui:pattern.undo\" name=\"undo\" port=\"usb-1\"\n"
               "       portName=\"Knobs\"/>\n"
               "  <Map channel=\"3\" cc=\"5\" target=\"param:waveform=1\" name=\"saw\" portName=\"a name without its port\"/>\n"
               "</MidiMap>\n");

    // The root follows the same rule as the entries: port and portName appear when they hold
    // something, and with both empty the result is a bare <MidiMap/>.
    EXPECT_EQ (xmlOf (midiMapToValueTreeWithPort ({}, "usb-1", "Knobs")),
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<MidiMap port=\"usb-1\" portName=\"Knobs\"/>\n");
    EXPECT_EQ (xmlOf (midiMapToValueTreeWithPort ({}, "", "a name without its port")),
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<MidiMap portName=\"a name without its port\"/>\n");
    EXPECT_EQ (xmlOf (midiMapToValueTreeWithPort ({}, "", "")), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<MidiMap/>\n");
}

/** Trees are made in the test: gtest keeps its parameters to the end of the process, past JUCE's
    leak check. xml nullptr stands for an invalid tree. */
struct MapRefusal
{
    // Becomes the last part of the test's name, so it has to be unique in the table and made of
    // letters, digits and underscores, as gtest demands.
    const char* name;
    const char* xml;
    // A juce::String and not a char pointer, because one sentence quotes a digit outside ASCII and
    // has to be decoded from UTF-8 first.
    juce::String error;
};

// Without this gtest would print the struct as raw bytes. It finds the function by
// argument-dependent lookup, so it must stay in the same namespace as MapRefusal.
void PrintTo (const MapRefusal& refusal, std::ostream* os)
{
    *os << refusal.name;
}

class ReadMidiMapRefusals : public testing::TestWithParam<MapRefusal>
{
};

TEST_P (ReadMidiMapRefusals, GiveTheSentenceAndKeepThePreviousList)
{
    const auto tree = GetParam().xml != nullptr ? treeOf (GetParam().xml) : juce::ValueTree();
    // Guards the table itself: a typing slip in a case's XML would give an invalid tree, and the
    // case would then test another refusal than the one it is named after.
    ASSERT_EQ (tree.isValid(), GetParam().xml != nullptr);

    // Starts from a list that is not empty, so that a reader which cleared or half filled out
    // before refusing would show up in the comparison below.
    auto out = previousList;
    EXPECT_EQ (readMidiMap (tree, out), GetParam().error);
    EXPECT_TRUE (equalMidiMappings (out, previousList));
}

namespace
{
    // Entries are counted from 1 and the sentence quotes the text as it stood, blanks included,
    // though ' 17 ' is judged as 17. Within an entry channel comes before cc and cc before target.
    // Duplicates go by target, not by controller: "param:cutoff" on channel 0 cc 74 and on channel
    // 2 cc 12 clash. They are looked for entry by entry, so in FirstProblemWins the repeated
    // target in entry 2 is told before channel 99 in entry 3.
    const MapRefusal mapRefusals[] = {
        { "InvalidTree", nullptr, "Not a MIDI map: expected <MidiMap>, found <>." },
        { "ForeignRoot", "<MappingSetup><MidiMap/></MappingSetup>", "Not a MIDI map: expected <MidiMap>, found <MappingSetup>." },
        { "RootInOtherCase", "<midimap/>", "Not a MIDI map: expected <MidiMap>, found <midimap>." },
        { "ThirdChildOfAnotherType",
          "<MidiMap><Map channel='0' cc='1' target='ui:a.b'/><Map channel='0' cc='2' target='ui:a.c'/>"
          "<Mapping channel='0' cc='3' target='ui:a.d'/></MidiMap>",
          "MIDI map entry 3 is <Mapping>, expected <Map>." },
        { "ChannelMissing", "<MidiMap><Map cc='1' target='ui:a.b'/></MidiMap>",
          "MIDI map entry 1: channel is \"\"; it should be 0 (any) to 16." },
        { "ChannelEmpty", "<MidiMap><Map channel='' cc='1' target='ui:a.b'/></MidiMap>",
          "MIDI map entry 1: channel is \"\"; it should be 0 (any) to 16." },
        { "ChannelBlanks", "<MidiMap><Map channel='  ' cc='1' target='ui:a.b'/></MidiMap>",
          "MIDI map entry 1: channel is \"  \"; it should be 0 (any) to 16." },
        { "ChannelPlus", "<MidiMap><Map channel='+7' cc='1' target='ui:a.b'/></MidiMap>",
          "MIDI map entry 1: channel is \"+7\"; it should be 0 (any) to 16." },
        { "ChannelMinus", "<MidiMap><Map channel='-1' cc='1' target='ui:a.b'/></MidiMap>",
          "MIDI map entry 1: channel is \"-1\"; it should be 0 (any) to 16." },
        { "ChannelTrailingLetter", "<MidiMap><Map channel='7a' cc='1' target='ui:a.b'/></MidiMap>",
          "MIDI map entry 1: channel is \"7a\"; it should be 0 (any) to 16." },
        { "ChannelInnerBlank", "<MidiMap><Map channel='1 6' cc='1' target='ui:a.b'/></MidiMap>",
          "MIDI map entry 1: channel is \"1 6\"; it should be 0 (any) to 16." },
        { "ChannelHex", "<MidiMap><Map channel='0x7' cc='1' target='ui:a.b'/></MidiMap>",
          "MIDI map entry 1: channel is \"0x7\"; it should be 0 (any) to 16." },
        { "ChannelSeventeenQuotedUntrimmed", "<MidiMap><Map channel=' 17 ' cc='1' target='ui:a.b'/></MidiMap>",
          "MIDI map entry 1: channel is \" 17 \"; it should be 0 (any) to 16." },
        { "ChannelOtherScriptDigit", "<MidiMap><Map channel='&#x0667;' cc='1' target='ui:a.b'/></MidiMap>",
          utf8 ("MIDI map entry 1: channel is \"\xd9\xa7\"; it should be 0 (any) to 16.") },
        { "CcTooHigh", "<MidiMap><Map channel='0' cc='1' target='ui:a.b'/><Map channel='0' cc='128' target='ui:a.c'/></MidiMap>",
          "MIDI map entry 2: cc is \"128\"; it should be 0 to 127." },
        { "CcMissing", "<MidiMap><Map channel='0' target='ui:a.b'/></MidiMap>",
          "MIDI map entry 1: cc is \"\"; it should be 0 to 127." },
        { "CcHuge", "<MidiMap><Map channel='0' cc='99999999999999999999999' target='ui:a.b'/></MidiMap>",
          "MIDI map entry 1: cc is \"99999999999999999999999\"; it should be 0 to 127." },
        { "ChannelJudgedBeforeCc", "<MidiMap><Map channel='x' cc='y' target='z'/></MidiMap>",
          "MIDI map entry 1: channel is \"x\"; it should be 0 (any) to 16." },
        { "TargetUiAlone", "<MidiMap><Map channel='0' cc='1' target='ui:'/></MidiMap>",
          "MIDI map entry 1: target \"ui:\" is not one Vantorel knows the form of." },
        { "TargetCapitalP", "<MidiMap><Map channel='0' cc='1' target='Param:cutoff'/></MidiMap>",
          "MIDI map entry 1: target \"Param:cutoff\" is not one Vantorel knows the form of." },
        { "TargetMissing", "<MidiMap><Map channel='0' cc='1'/></MidiMap>",
          "MIDI map entry 1: target \"\" is not one Vantorel knows the form of." },
        { "TargetMappedTwiceOnOtherCcs",
          "<MidiMap><Map channel='0' cc='74' target='param:cutoff' name='cutoff'/>"
          "<Map channel='0' cc='75' target='param:decay'/>"
          "<Map channel='2' cc='12' target='param:cutoff' name='cutoff'/></MidiMap>",
          "MIDI map: \"param:cutoff\" is mapped twice." },
        { "FirstProblemWins",
          "<MidiMap><Map channel='0' cc='1' target='ui:a.b'/><Map channel='0' cc='2' target='ui:a.b'/>"
          "<Map channel='99' cc='3' target='ui:a.c'/></MidiMap>",
          "MIDI map: \"ui:a.b\" is mapped twice." },
    };
}

// Names each instance after its case, so that a failure reads as ".../CcHuge" and not as a bare
// index that shifts when a case is added.
INSTANTIATE_TEST_SUITE_P (MidiMapTree, ReadMidiMapRefusals, testing::ValuesIn (mapRefusals),
                          [] (const auto& testCase)
                          { return std::string (testCase.param.name); });

TEST (MidiMapTree, NumbersOfOtherTypesAreJudgedByTheirText)
{
    // Trees made in code or read from binary data carry typed values, not texts.
    const auto mapWithNumbers = [] (const juce::var& channel, const juce::var& cc)
    {
        // Builds the one entry by hand because going through XML would turn the numbers into
        // strings. The target is a good one, which leaves channel and cc as the possible reasons
        // for a refusal.
        juce::ValueTree entry ("Map");
        entry.setProperty ("channel", channel, nullptr);
        entry.setProperty ("cc", cc, nullptr);
        entry.setProperty ("target", "param:cutoff", nullptr);
        juce::ValueTree root ("MidiMap");
        root.appendChild (entry, nullptr);
        return root;
    };

    // 7.0 is refused although its value is in range, since its text "7.0" holds a point. 1 << 40
    // is 1099511627776, whose lower 32 bits are all zero: a reader that cut it down to an int
    // would take it for controller 0. An empty error marks the accepted case.
    const struct
    {
        juce::var channel, cc;
        const char* error;
    } cases[] = {
        { -1, 5, "MIDI map entry 1: channel is \"-1\"; it should be 0 (any) to 16." },
        { 7.0, 5, "MIDI map entry 1: channel is \"7.0\"; it should be 0 (any) to 16." },
        { 0, static_cast<juce::int64> (1) << 40, "MIDI map entry 1: cc is \"1099511627776\"; it should be 0 to 127." },
        { 16, 127, "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.error);
        auto out = previousList;
        EXPECT_EQ (readMidiMap (mapWithNumbers (c.channel, c.cc), out), c.error);
    }
}

TEST (MidiMapTree, ReadsTrimmedNumbersShortestTargetsAndMissingTextsAsEmpty)
{
    auto out = previousList;
    // '016' is decimal 16, not octal 14, and the tabs around the 0 are trimmed like blanks. The
    // port on the root does not reach the entries: the first one, which names none, comes back
    // with an empty port. Attributes the reader does not know are passed over.
    const auto error = readMidiMap (treeOf ("<MidiMap port='ignored' other='x'>"
                                            "<Map channel=' 7 ' cc='\t0\t' target='param:' unknown='1'/>"
                                            "<Map channel='016' cc='127' target='ui:x' name='n' port='p'/>"
                                            "<Map channel='0' cc='127' target='ui:y' portName='without port'/>"
                                            "</MidiMap>"),
                                    out);

    EXPECT_EQ (error, "");
    // Clashing controllers are the list operations' business, not the reader's.
    EXPECT_TRUE (equalMidiMappings (out, { mapping (7, 0, "param:"),
                                           mapping (16, 127, "ui:x", "p", "", "n"),
                                           mapping (0, 127, "ui:y", "", "without port") }));
}

TEST (MidiMapTree, AMapWithoutEntriesReplacesTheListWithAnEmptyOne)
{
    // Success replaces the list and does not append to it, so the entry held before must be gone.
    // A root without children is a good map, not an error.
    auto out = previousList;
    EXPECT_EQ (readMidiMap (juce::ValueTree ("MidiMap"), out), "");
    EXPECT_TRUE (out.empty());
}

TEST (MidiMapTree, ListsWithExtremeValuesComeBackEqualThroughTheTreeAndItsXml)
{
    // Covers both ends of channel (0 and 16) and cc (0 and 127), texts that XML must escape, line
    // breaks and tabs inside attributes, characters of two to four UTF-8 bytes, and a target of
    // 2006 characters. The blanks around "blanks" must survive too, since trimming is for numbers.
    const std::vector<MidiMapping> list {
        mapping (0, 0, "param:", "", "", ""),
        mapping (16, 127, "ui:x"),
        mapping (1, 64, "param:tempo=-2147483648", "usb:1 \"quoted\" <&>", "", "  blanks  "),
        mapping (15, 1, "ui:pattern.undo", "p\nq", "Name\twith tab & <brackets> \"quotes\" 'apostrophes'", "line\nbreak"),
        mapping (0, 2, "ui:\xc3\xa9t\xc3\xa9.\xe2\x99\xaa", "\xf0\x9f\x8e\x9b", "\xf0\x9f\x8e\x9b port"),
        mapping (2, 3, ("param:" + juce::String::repeatedString ("long", 500)).toRawUTF8(), "", "", "x"),
    };

    // Read from the tree first and from its XML text afterwards, so that a failure shows whether
    // the tree or the text form lost something.
    std::vector<MidiMapping> fromTree;
    ASSERT_EQ (readMidiMap (midiMapToValueTree (list), fromTree), "");
    EXPECT_TRUE (equalMidiMappings (fromTree, list));

    std::vector<MidiMapping> fromXml;
    // The root gets a port of its own here. Entries with an empty port must still compare equal,
    // which would fail if the root's port were handed down to them.
    const auto text = midiMapToValueTreeWithPort (list, "p", "P").toXmlString();
    ASSERT_EQ (readMidiMap (treeOf (text), fromXml), "");
    EXPECT_TRUE (equalMidiMappings (fromXml, list));
}

// A name read without its identifier was once dropped by the writer, so a read and save lost it.
TEST (MidiMapTree, APortNameWithoutPortIsWrittenBackInEntriesAndOnTheRoot)
{
    const auto read = treeOf ("<MidiMap portName='Knobs'><Map channel='0' cc='74' target='param:cutoff' portName='Knobs'/></MidiMap>");
    std::vector<MidiMapping> first;
    ASSERT_EQ (readMidiMap (read, first), "");
    juce::String port, portName;
    // The root's port needs its own call, because readMidiMap reports the entries and passes the
    // root's attributes over.
    readMidiMapPort (read, port, portName);

    // Goes through text and back, so the name has to survive the writer, the XML and the reader,
    // both on the entry and on the root.
    const auto written = treeOf (midiMapToValueTreeWithPort (first, port, portName).toXmlString());
    std::vector<MidiMapping> again;
    ASSERT_EQ (readMidiMap (written, again), "");
    EXPECT_TRUE (equalMidiMappings (again, { mapping (0, 74, "param:cutoff", "", "Knobs") }));
    readMidiMapPort (written, port, portName);
    EXPECT_EQ (port, "");
    EXPECT_EQ (portName, "Knobs");
}

TEST (MidiMapTree, RootPortIsReadAsTextsAndEmptyWhenAbsent)
{
    // The strings start out filled to show that both are overwritten. The second read below finds
    // neither attribute and must clear what the first one left, so a caller does not keep the port
    // of an earlier map.
    juce::String port = "old", portName = "old";
    readMidiMapPort (midiMapToValueTreeWithPort ({}, "usb-1", "Knobs"), port, portName);
    EXPECT_EQ (port, "usb-1");
    EXPECT_EQ (portName, "Knobs");

    readMidiMapPort (midiMapToValueTree ({}), port, portName);
    EXPECT_EQ (port, "");
    EXPECT_EQ (portName, "");
}

TEST (ParseMapNumber, DigitsOnlyUpToMaxAndOutUntouchedOnRefusal)
{
    // The value decides and not the length: 23 characters of "0...016" are still 16. A sign is
    // refused even where the number would fit, as in "-0". 2147483648 is one more than an int
    // holds and must be refused, not wrapped. With max -1 even 0 is too large.
    const struct
    {
        juce::var value;
        int max;
        bool ok;
        int number;
    } cases[] = {
        { " 7 ", 16, true, 7 },
        { "16", 16, true, 16 },
        { "0", 16, true, 0 },
        { "00000000000000000000016", 16, true, 16 },
        { 127, 127, true, 127 },
        { "128", 127, false, 0 },
        { "17", 16, false, 0 },
        { "+7", 16, false, 0 },
        { "-0", 16, false, 0 },
        { "7a", 16, false, 0 },
        { "", 16, false, 0 },
        { juce::var(), 16, false, 0 },
        { -1, 16, false, 0 },
        { 7.0, 16, false, 0 },
        { "2147483647", 2147483647, true, 2147483647 },
        { "2147483648", 2147483647, false, 0 },
        { "99999999999999999999999999", 2147483647, false, 0 },
        { "0", -1, false, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.value.toString() + " max " + juce::String (c.max));
        // No case expects -99, so it tells an untouched out apart from one that was set to 0.
        int out = -99;
        EXPECT_EQ (parseMapNumber (c.value, c.max, out), c.ok);
        EXPECT_EQ (out, c.ok ? c.number : -99);
    }
}
