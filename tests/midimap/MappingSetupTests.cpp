// The shared mapping text: its exact form, what reads back, and every text that gives no value,
// including documents crafted to hang or overflow the XML parser.
#include <gtest/gtest.h>

#include "MappingBuilders.h"
#include "midimap/MappingSetup.h"
#include "textio/GuardedXml.h"

using namespace qarn;
using qarn::test::mapping;

namespace
{
    // The controller has a port and a channel of its own, apart from those of the entries. One
    // entry has no port and the other has a different one, so mixing them up would show in the
    // text.
    MappingSetup knobsSetup()
    {
        MappingSetup setup;
        setup.controllerPortId = "usb-1";
        setup.controllerPortName = "Knobs";
        setup.controllerChannel = 3;
        setup.mappings = { mapping (0, 74, "param:cutoff", "", "", "cutoff"),
                           mapping (16, 127, "ui:pattern.undo", "port-x", "Port X", "undo") };
        return setup;
    }

    // Puts the given number of <a> elements below the root and closes them all. The <MidiMap/>
    // after them makes the text a complete mapping, so depth is the only reason left to refuse it.
    juce::String nested (int depth)
    {
        juce::MemoryOutputStream text;
        text << "<MappingSetup>";
        for (int i = 0; i < depth; ++i)
            text << "<a>";
        for (int i = 0; i < depth; ++i)
            text << "</a>";
        text << "<MidiMap/></MappingSetup>";
        return text.toString();
    }
}

TEST (MappingSetup, TextIsJuceDefaultXmlWithAllThreeAttributesInOrder)
{
    // The exact text is fixed, down to the CRLF line ends and the place where a long <Map> wraps.
    // An entry without a port leaves out its port attributes, while the root writes all three of
    // its own.
    EXPECT_EQ (knobsSetup().toXmlText(),
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
               "\r\n"
               "<MappingSetup port=\"usb-1\" portName=\"Knobs\" channel=\"3\">\r\n"
               "  <MidiMap>\r\n"
               "    <Map channel=\"0\" cc=\"74\" target=\"param:cutoff\" name=\"cutoff\"/>\r\n"
               "    <Map channel=\"16\" cc=\"127\" target=\"ui:pattern.undo\" name=\"undo\" port=\"port-x\"\r\n"
               "         portName=\"Port X\"/>\r\n"
               "  </MidiMap>\r\n"
               "</MappingSetup>\r\n");

    // An empty setup still writes its empty port, its channel 0 and an empty <MidiMap/>. The map
    // element must not be dropped, because a text without one gives no value when read.
    EXPECT_EQ (MappingSetup().toXmlText(),
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n"
               "<MappingSetup port=\"\" portName=\"\" channel=\"0\">\r\n  <MidiMap/>\r\n</MappingSetup>\r\n");
}

TEST (MappingSetup, TextReadsBackEqual)
{
    auto setup = knobsSetup();
    setup.controllerChannel = 16;
    // Quotes, an ampersand, angle brackets and blanks at both ends all have to be escaped or kept
    // for the name to come back unchanged.
    setup.controllerPortName = "  \"K\" & <n>  ";
    const auto read = readSharedMapping (setup.toXmlText());
    ASSERT_TRUE (read.has_value());
    EXPECT_EQ (*read, setup);

    ASSERT_TRUE (readSharedMapping (MappingSetup().toXmlText()).has_value());
    EXPECT_EQ (*readSharedMapping (MappingSetup().toXmlText()), MappingSetup());
}

TEST (MappingSetup, ChannelIsReadAsJuceReadsAnIntegerAndHeldTo0To16)
{
    // The controller's channel is forced into its range: 17 becomes 16 and -3 becomes 0. A missing
    // attribute or one without digits gives 0. This is more lenient than the channel of a <Map>,
    // where 17 makes the whole text unreadable.
    const struct
    {
        const char* attribute;
        int channel;
    } cases[] = {
        { "", 0 },
        { "channel='7'", 7 },
        { "channel='16'", 16 },
        { "channel='17'", 16 },
        { "channel='99999999999'", 16 },
        { "channel='-3'", 0 },
        { "channel='abc'", 0 },
        { "channel=' 5 '", 5 },
        { "channel='5x'", 5 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.attribute);
        const auto read = readSharedMapping (juce::String ("<MappingSetup ") + c.attribute + "><MidiMap/></MappingSetup>");
        ASSERT_TRUE (read.has_value());
        EXPECT_EQ (read->controllerChannel, c.channel);
        // No row has port attributes, so this shows that they may be missing and then read as
        // empty texts.
        EXPECT_EQ (read->controllerPortId, "");
        EXPECT_EQ (read->controllerPortName, "");
        EXPECT_TRUE (read->mappings.empty());
    }
}

TEST (MappingSetup, OtherChildrenAreIgnoredAndTheFirstMidiMapIsRead)
{
    // The second <MidiMap> holds a channel that would be refused, so the text can give a value
    // only if reading stops at the first one. Loose text and the unknown <Other/> are skipped.
    const auto read = readSharedMapping ("<MappingSetup port='p'>text<Other/>"
                                         "<MidiMap><Map channel='0' cc='1' target='ui:a.b'/></MidiMap>"
                                         "<MidiMap><Map channel='x'/></MidiMap></MappingSetup>");
    ASSERT_TRUE (read.has_value());
    EXPECT_EQ (read->controllerPortId, "p");
    EXPECT_EQ (read->mappings, (std::vector<MidiMapping> { mapping (0, 1, "ui:a.b") }));
}

TEST (MappingSetup, TextsThatGiveNoValue)
{
    // A text is taken whole or not at all: one bad entry refuses the complete mapping. A target
    // that appears twice is refused too, although withoutConflicts would settle it by keeping the
    // later entry. The text cut to 150 characters ends inside its first <Map>.
    const struct
    {
        const char* name;
        juce::String text;
    } cases[] = {
        { "empty", "" },
        { "blanks", "  \r\n " },
        { "not XML", "Vantorel mappings" },
        { "cut short", knobsSetup().toXmlText().substring (0, 150) },
        { "a bare map", "<MidiMap/>" },
        { "other case", "<mappingsetup><MidiMap/></mappingsetup>" },
        { "no map inside", "<MappingSetup port='p' portName='P' channel='1'/>" },
        { "map in other case", "<MappingSetup><midimap/></MappingSetup>" },
        { "refused map", "<MappingSetup><MidiMap><Map channel='17' cc='1' target='ui:a.b'/></MidiMap></MappingSetup>" },
        { "target twice", "<MappingSetup><MidiMap><Map channel='0' cc='1' target='ui:a.b'/>"
                          "<Map channel='0' cc='2' target='ui:a.b'/></MidiMap></MappingSetup>" },
        // XmlDocument loops forever expanding these entities.
        { "entity declarations",
          "<!DOCTYPE MappingSetup [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;\">]>"
          "<MappingSetup portName=\"&b;\"><MidiMap/></MappingSetup>" },
        { "external document type", "<?xml version=\"1.0\"?><!DOCTYPE MappingSetup SYSTEM \"/etc/passwd\"><MappingSetup><MidiMap/></MappingSetup>" },
        // The parser descends one stack frame per level and overflows long before this.
        { "nested 200000 deep", nested (200000) },
        { "nested just too deep", nested (maxXmlDepth) },
        // The parser skips this instruction again each time it meets the text after it.
        { "an instruction before text", "<MappingSetup><?p?>text<MidiMap/></MappingSetup>" },
    };

    // A text that made the parser hang would hold the test until its time-out.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The result is just an empty optional with no sentence to show, unlike the file reader,
        // which names its reason.
        EXPECT_EQ (readSharedMapping (c.text), std::nullopt);
    }

    // Below <MappingSetup>, this is as deep as a text may nest.
    EXPECT_TRUE (readSharedMapping (nested (maxXmlDepth - 1)).has_value());
}
