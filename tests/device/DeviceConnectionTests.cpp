// The hardware link's ports: what opening gives, the sentence a failed open gives, and that
// nothing is left half-open.
#include <gtest/gtest.h>

#include "device/DeviceConnection.h"
#include "platform/VirtualMidiPorts.h"

using qarn::device::DeviceConnection;
using qarn::device::DeviceEvent;
using qarn::platform::VirtualMidiPorts;

namespace
{
    struct LinkFixture : testing::Test
    {
        LinkFixture()
        {
            ports.plugInput ("TD-3-MO", "td3-in");
            ports.plugOutput ("TD-3-MO", "td3-out");
            ports.plugInput ("Other", "other-in");
            link.listener = [this] (const DeviceEvent& event)
            { events.push_back (event); };
        }

        qarn::platform::ManualClock clock;
        VirtualMidiPorts ports { clock };
        DeviceConnection link { clock, ports };
        std::vector<DeviceEvent> events;
    };

    const juce::String windowsHint = " On Windows a MIDI port can usually be used by one program at a time: if your DAW or"
                                     " another app has the TD-3-MO enabled in its MIDI settings, switch it off there, then try again.";
}

TEST_F (LinkFixture, AnEmptyIdentifierChoosesNoPortAndSucceedsQuietly)
{
    ASSERT_TRUE (link.openInput ({ "TD-3-MO", "td3-in" }));
    ASSERT_TRUE (link.openOutput ({ "TD-3-MO", "td3-out" }));

    EXPECT_TRUE (link.openInput ({}));
    EXPECT_TRUE (link.openOutput ({ "ignored", "" }));
    EXPECT_FALSE (link.isInputOpen());
    EXPECT_FALSE (link.isOutputOpen());
    EXPECT_EQ (ports.openPorts ("td3-in") + ports.openPorts ("td3-out"), 0) << "the old ports are closed";
    EXPECT_TRUE (events.empty());
}

TEST_F (LinkFixture, AFailedOpenGivesOneSentenceAndLeavesThatSideClosed)
{
    const struct
    {
        const char* name;
        bool output;
        const char* sentenceStart;
    } cases[] = {
        { "input", false, "Could not open MIDI input \"Gone\" (id gone-1). It may have been unplugged; press rescan (midi panel)." },
        { "output", true, "Could not open MIDI output \"Gone\" (id gone-1). It may have been unplugged; press rescan (midi panel)." },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        events.clear();
        ASSERT_TRUE (c.output ? link.openOutput ({ "TD-3-MO", "td3-out" }) : link.openInput ({ "TD-3-MO", "td3-in" }));

        EXPECT_FALSE (c.output ? link.openOutput ({ "Gone", "gone-1" }) : link.openInput ({ "Gone", "gone-1" }));

        ASSERT_EQ (events.size(), 1u);
        EXPECT_EQ (events[0].kind, qarn::device::notice);
        EXPECT_EQ (events[0].text, juce::String (c.sentenceStart) + windowsHint);
        EXPECT_EQ (c.output ? link.isOutputOpen() : link.isInputOpen(), false);
        const auto device = c.output ? link.outputDevice() : link.inputDevice();
        EXPECT_TRUE (device.name.isEmpty() && device.identifier.isEmpty());
        EXPECT_EQ (ports.openPorts (c.output ? "td3-out" : "td3-in"), 0) << "the port open before was closed first";
    }
}

TEST_F (LinkFixture, OpeningAnotherInputClosesTheFirstAndRemembersTheNew)
{
    ASSERT_TRUE (link.openInput ({ "TD-3-MO", "td3-in" }));
    EXPECT_EQ (link.inputDevice().name, "TD-3-MO");

    ASSERT_TRUE (link.openInput ({ "Other", "other-in" }));
    EXPECT_EQ (link.inputDevice().identifier, "other-in");
    EXPECT_EQ (ports.openPorts ("td3-in"), 0);
    EXPECT_EQ (ports.openPorts ("other-in"), 1);
}

TEST_F (LinkFixture, OtherWritersSendThroughTheOpenOutputOnly)
{
    EXPECT_FALSE (link.sendThroughOutput (juce::MidiMessage::midiClock()));

    ASSERT_TRUE (link.openOutput ({ "TD-3-MO", "td3-out" }));
    EXPECT_TRUE (link.sendThroughOutput (juce::MidiMessage::midiClock()));
    ASSERT_EQ (ports.sentTo ("td3-out").size(), 1u);

    link.closeOutput();
    EXPECT_FALSE (link.sendThroughOutput (juce::MidiMessage::midiClock()));
    EXPECT_EQ (ports.sentTo ("td3-out").size(), 1u);
}

TEST (DeviceConnection, ClosesBothPortsWhenDestroyed)
{
    qarn::platform::ManualClock clock;
    VirtualMidiPorts ports { clock };
    ports.plugInput ("TD-3-MO", "in");
    ports.plugOutput ("TD-3-MO", "out");
    {
        DeviceConnection link { clock, ports };
        ASSERT_TRUE (link.openInput ({ "TD-3-MO", "in" }));
        ASSERT_TRUE (link.openOutput ({ "TD-3-MO", "out" }));
        EXPECT_TRUE (ports.feed ("in", juce::MidiMessage::noteOn (1, 48, 0.8f))) << "the input is started";
    }
    EXPECT_EQ (ports.openPorts ("in") + ports.openPorts ("out"), 0);
}
