// The MIDI ports panel's rows, lists and refreshes, in the standalone program and in a DAW.
#include "ui/ports/PortsFixture.h"

#include "midimap/MappingSetup.h"

namespace qarn::test
{
    namespace
    {
        using Items = std::vector<std::pair<int, juce::String>>;

        // Each pair is a combo box id and its text, in the order itemsOf reads them. Ids 1 to 16
        // equal the channel number and 17 is omni, which comes last here.
        Items channelsFirstThenOmni()
        {
            Items items;
            for (int c = 1; c <= 16; ++c)
                items.emplace_back (c, "channel " + juce::String (c));
            items.emplace_back (17, "omni (every channel)");
            return items;
        }

        // The ids are the same as in the other order: omni moves to the front but keeps 17. A
        // comparison with this list therefore checks position and id separately.
        Items omniFirstThenChannels()
        {
            Items items { { 17, "omni (every channel)" } };
            for (int c = 1; c <= 16; ++c)
                items.emplace_back (c, "channel " + juce::String (c));
            return items;
        }

        // Fields other than the controller and the target keep their defaults, which is enough for
        // a test that counts mappings.
        MidiMapping mappingOnController (int controller, const juce::String& target)
        {
            MidiMapping mapping;
            mapping.cc = controller;
            mapping.target = target;
            return mapping;
        }
    }

    class MidiPortsPanel : public PortsFixture
    {
    };

    TEST_F (MidiPortsPanel, LaysOutTheStandaloneRowsAtTheirPlacesAndDrawsTheSeparators)
    {
        auto& p = makePanel();
        // Nothing in makePanel sizes the panel, so these bounds are the ones the panel gives
        // itself when it is built.
        EXPECT_EQ (p.getBounds(), juce::Rectangle<int> (0, 0, 761, 518));

        EXPECT_EQ (list (List::td3Input).getBounds(), juce::Rectangle<int> (80, 32, 280, 26));
        EXPECT_EQ (p.getRescanButton().getBounds(), juce::Rectangle<int> (80, 96, 80, 24));
        EXPECT_EQ (p.getHeader (PortsPanel::Section::tb03).getY(), 217);
        EXPECT_EQ (p.getHeader (PortsPanel::Section::clock).getY(), 394);
        EXPECT_EQ (list (List::controllerPort).getBounds(), juce::Rectangle<int> (450, 322, 301, 26));
        // This has to be an ASSERT: front() on an empty list in the next line would be undefined.
        ASSERT_FALSE (p.getSeparators().empty());
        // One pixel wide at x 370, from y 8 to 510, which leaves the same 8 pixels free below in a
        // panel 518 high.
        EXPECT_EQ (p.getSeparators().front(), juce::Rectangle<int> (370, 8, 1, 502));
        EXPECT_TRUE (lamp (Lamp::td3ClockOut).isVisible());
        EXPECT_TRUE (lamp (Lamp::tb03ClockOut).isVisible());

        const auto image = writeSnapshot (p, "midi-ports-761x518");
        // The line is drawn in translucent ink, alpha 0x73 of 0xff or about 45 %, so the expected
        // pixel is that ink mixed over the panel colour and not the ink itself.
        const auto line = over (ui::PanelPalette::panel, ui::PanelPalette::inkSecondary.withAlpha (static_cast<juce::uint8> (0x73)));
        EXPECT_TRUE (pixelNear (image, 370, 300, line));
        // The separator covers x 370 alone. Plain panel colour two pixels to the right shows that
        // it is not drawn wider.
        EXPECT_TRUE (pixelNear (image, 372, 300, ui::PanelPalette::panel));
        for (const auto& separator : p.getSeparators())
            EXPECT_TRUE (pixelNear (image, separator.getCentreX(), separator.getCentreY(), line)) << separator.toString();
    }

    TEST_F (MidiPortsPanel, InADawIsShorterWithoutTheClockControlsAndCarriesTheDawTooltips)
    {
        // The flag must be set before the first call of hub() or unit(). The controller is kept
        // once made, and it stays on the processor it was made with.
        inDaw = true;
        // The stored channel 5 differs from what the list shows below, so the test can tell
        // display from stored value.
        hub().setNotesInChannel (5);
        auto& p = makePanel();
        ASSERT_TRUE (p.isInDaw());

        // 30 pixels shorter than the standalone's 518, and the clock header moves up by the same
        // 30, from 394 to 364.
        EXPECT_EQ (p.getBounds(), juce::Rectangle<int> (0, 0, 761, 488));
        EXPECT_EQ (p.getHeader (PortsPanel::Section::clock).getY(), 364);
        // isVisible() reads just the component's own flag and can be true without a parent, so
        // these two lamps are checked by their missing parent instead.
        EXPECT_EQ (lamp (Lamp::td3ClockOut).getParentComponent(), nullptr);
        EXPECT_EQ (lamp (Lamp::tb03ClockOut).getParentComponent(), nullptr);
        for (juce::Component* hidden : { static_cast<juce::Component*> (&lamp (Lamp::sendClock)), static_cast<juce::Component*> (&p.getDelaySlider()),
                                         static_cast<juce::Component*> (&p.getDelayLabel()), static_cast<juce::Component*> (&p.getOtherOutputsButton()) })
            EXPECT_FALSE (hidden->isVisible());
        EXPECT_EQ (p.getNote (PortsPanel::Note::clock).getText(), "In a DAW, the DAW sends MIDI clock (its MIDI sync settings).");

        const juce::String dawSendPattern = "In a DAW the pattern's notes go to the DAW; route them to the unit there. This is for the standalone.";
        EXPECT_FALSE (lamp (Lamp::td3SendPattern).isEnabled());
        EXPECT_FALSE (lamp (Lamp::tb03SendPattern).isEnabled());
        EXPECT_EQ (lamp (Lamp::td3SendPattern).getTooltip(), dawSendPattern);
        EXPECT_EQ (lamp (Lamp::tb03SendPattern).getTooltip(), dawSendPattern);
        EXPECT_TRUE (list (List::tb03Output).getTooltip().startsWith ("The MIDI output the TB-03 listens on. In a DAW:"));
        EXPECT_TRUE (lamp (Lamp::td3ControllerMode).getTooltip().contains ("straight to the TD-3-MO's midi out above"));

        EXPECT_FALSE (list (List::patternPort).isEnabled());
        EXPECT_EQ (list (List::patternPort).getItemText (0), "DAW (the plugin's MIDI out)");
        EXPECT_TRUE (list (List::patternPort).getTooltip().startsWith ("In a DAW the pattern's MIDI goes to the DAW"));

        // Id 99 lies outside the channel ids 1 to 17, so the extra entry cannot be mistaken for a
        // channel.
        auto channels = channelsFirstThenOmni();
        channels.emplace_back (99, "set by the DAW (sent on 1)");
        EXPECT_EQ (itemsOf (list (List::patternChannel)), channels);
        EXPECT_EQ (list (List::patternChannel).getSelectedId(), 99);
        EXPECT_FALSE (list (List::patternChannel).isEnabled());

        EXPECT_EQ (itemsOf (list (List::notesPort)), (Items { { 1, "the track (DAW)" } }));
        EXPECT_FALSE (list (List::notesPort).isEnabled());
        // The list shows omni although 5 is stored. The check of the hub below proves that
        // building the panel did not write omni back over the user's channel.
        EXPECT_EQ (list (List::notesChannel).getSelectedId(), 17);
        EXPECT_FALSE (list (List::notesChannel).isEnabled());
        EXPECT_EQ (hub().getNotesInChannel(), 5);

        writeSnapshot (p, "midi-ports-daw-761x488");
    }

    TEST_F (MidiPortsPanel, WithoutDevicesOrSavedPortsEveryDeviceListHoldsOnlyItsFirstItem)
    {
        auto& p = makePanel();
        // Id 1 belongs to the "nothing chosen" entry in all seven lists; the pattern port is the
        // one that words it differently.
        const std::pair<List, juce::String> firsts[] = {
            { List::td3Input, "(none)" },
            { List::td3Output, "(none)" },
            { List::tb03Input, "(none)" },
            { List::tb03Output, "(none)" },
            { List::patternPort, "Audio/MIDI Settings output" },
            { List::notesPort, "(none)" },
            { List::controllerPort, "(none)" },
        };
        for (const auto& [which, text] : firsts)
        {
            EXPECT_EQ (itemsOf (p.getList (which)), (Items { { 1, text } })) << text;
            EXPECT_EQ (p.getList (which).getSelectedId(), 1) << text;
        }
        EXPECT_EQ (itemsOf (list (List::patternChannel)), channelsFirstThenOmni());
        EXPECT_EQ (itemsOf (list (List::notesChannel)), omniFirstThenChannels());
        EXPECT_EQ (itemsOf (list (List::controllerChannel)), omniFirstThenChannels());
        // JUCE keeps id 0 for "nothing selected", so the stored 0 needs an id of its own.
        EXPECT_EQ (list (List::notesChannel).getSelectedId(), 17);   // stored channel 0
    }

    TEST_F (MidiPortsPanel, MarksSavedPortsThatAreMissingOrCannotOpen)
    {
        ports.plugInput ("Keys", "in-keys");
        ports.plugInput ("TB-03 knobs", "in-tb03");
        ports.plugOutput ("Synth", "out-synth");
        ports.plugOutput ("TB-03", "out-tb03");
        // The order creates the states. The input is saved while plugged in and then pulled out,
        // the output is made to refuse before it is chosen, and the pattern port names a device
        // that was never there.
        auto& h = hub();
        h.setTb03Input ({ "TB-03 knobs", "in-tb03" });
        ports.unplug ("in-tb03");
        ports.refuseToOpen ("out-tb03");
        h.setTb03Output ({ "TB-03", "out-tb03" });
        h.setPatternPort ({ "Gone synth", "out-gone" });
        (void) h.openControllerInput ({ "Keys", "in-keys" }, false);

        auto& p = makePanel();
        struct Case
        {
            List which;
            Items items;
            int selected;
        };
        // Devices get ids from 2 in the order they were plugged in, and a saved port that is gone
        // is appended as 9999. A mark belongs to one list: "TB-03" is marked under its own output,
        // yet the pattern list shows the same device plain. The notes port was never set and stays
        // on 1.
        const Case cases[] = {
            { List::tb03Input, { { 1, "(none)" }, { 2, "Keys" }, { 9999, "TB-03 knobs (not connected)" } }, 9999 },
            { List::tb03Output, { { 1, "(none)" }, { 2, "Synth" }, { 3, "TB-03 (cannot open)" } }, 3 },
            { List::patternPort, { { 1, "Audio/MIDI Settings output" }, { 2, "Synth" }, { 3, "TB-03" }, { 9999, "Gone synth (not connected)" } }, 9999 },
            { List::controllerPort, { { 1, "(none)" }, { 2, "Keys" } }, 2 },
            { List::notesPort, { { 1, "(none)" }, { 2, "Keys" } }, 1 },
        };
        for (const auto& c : cases)
        {
            EXPECT_EQ (itemsOf (p.getList (c.which)), c.items) << static_cast<int> (c.which);
            EXPECT_EQ (p.getList (c.which).getSelectedId(), c.selected) << static_cast<int> (c.which);
        }
        writeSnapshot (p, "midi-ports-marked-761x518");
    }

    TEST_F (MidiPortsPanel, DeviceNamesOfAnyContentNeverBreakTheLists)
    {
        // Empty, blank, very long, non-ASCII with punctuation, and equal to the text of the first
        // entry. The last one would be confused with "(none)" if items were told apart by text.
        const juce::String odd[] = { "", "   ", juce::String::repeatedString ("x", 4000), juce::CharPointer_UTF8 ("\xe2\x80\x8e\xf0\x9f\x8e\xb9 \\ / : \" < > |"), "(none)" };
        int n = 0;
        for (const auto& name : odd)
        {
            // The identifiers differ even where names are odd, so each device remains a port of
            // its own.
            ports.plugInput (name, "in-" + juce::String (n));
            ports.plugOutput (name, "out-" + juce::String (n));
            ++n;
        }
        auto& p = makePanel();
        // The first entry plus one for each device: 1 + 5 = 6. A dropped or merged name would
        // lower the count.
        EXPECT_EQ (list (List::tb03Input).getNumItems(), 1 + n);
        EXPECT_EQ (list (List::controllerPort).getNumItems(), 1 + n);
        EXPECT_EQ (list (List::td3Output).getNumItems(), 1 + n);
        // A ComboBox does not accept an item with empty text, so a blank device name has to be
        // shown as something readable.
        for (int i = 0; i < list (List::tb03Input).getNumItems(); ++i)
            EXPECT_FALSE (list (List::tb03Input).getItemText (i).trim().isEmpty()) << i;
        writeSnapshot (p, "midi-ports-odd-names-761x518");
    }

    TEST_F (MidiPortsPanel, ARefreshWithTheSameDevicesLeavesTheUnitListsAlone)
    {
        ports.plugInput ("Keys", "in-keys");
        ports.plugOutput ("Synth", "out-synth");
        auto& p = makePanel();
        auto& input = list (List::td3Input);
        ASSERT_EQ (itemsOf (input), (Items { { 1, "(none)" }, { 2, "Keys" } }));

        // A rebuilt list would enable its items again.
        input.setItemEnabled (2, false);
        // The device set is the same as before, so the disabled item must survive this listing.
        unit().listPorts();
        UiDriver::pumpPending();
        EXPECT_FALSE (input.isItemEnabled (2));
        EXPECT_EQ (input.getSelectedId(), 1);

        // A new device does change the list. It is rebuilt, and the enabled item 2 below is the
        // proof.
        ports.plugInput ("Pads", "in-pads");
        unit().listPorts();
        UiDriver::pumpPending();
        EXPECT_EQ (itemsOf (input), (Items { { 1, "(none)" }, { 2, "Keys" }, { 3, "Pads" } }));
        EXPECT_TRUE (input.isItemEnabled (2));
        EXPECT_EQ (p.getList (List::tb03Input).getNumItems(), 3);
    }

    TEST_F (MidiPortsPanel, DisablesTheUnitListsWhileTheControllerIsBusy)
    {
        ports.plugInput ("TD-3-MO", "td3-in");
        ports.plugOutput ("TD-3-MO", "td3-out");
        makePanel();
        // The test chooses no port itself. After the pump the unit's pair is open and the list
        // stands on 2, the first device after "(none)".
        UiDriver::pumpPending();
        ASSERT_TRUE (unit().unitPortsOpen());
        ASSERT_EQ (list (List::td3Input).getSelectedId(), 2);
        ASSERT_TRUE (list (List::td3Input).isEnabled());

        unit().readCurrentSlot();   // nothing answers: the link waits for its reply
        UiDriver::pumpPending();
        ASSERT_TRUE (unit().isBusy());
        EXPECT_FALSE (list (List::td3Input).isEnabled());
        EXPECT_FALSE (list (List::td3Output).isEnabled());

        // The clock belongs to the test, so 3.1 seconds pass without waiting. The timeout check is
        // then called by hand, and the pump lets the panel follow.
        processorClock.advance (3100.0);
        hub().getDeviceConnection().checkReplyTimeout();
        UiDriver::pumpPending();
        ASSERT_FALSE (unit().isBusy());
        EXPECT_TRUE (list (List::td3Input).isEnabled());
        EXPECT_TRUE (list (List::td3Output).isEnabled());
    }

    TEST_F (MidiPortsPanel, CountsTheMappedControls)
    {
        const std::pair<int, juce::String> cases[] = { { 0, "No controls mapped." }, { 1, "1 control mapped." }, { 2, "2 controls mapped." } };
        for (const auto& [count, text] : cases)
        {
            // A fresh setup each round also shows that applying one replaces the last. If they
            // added up, the third round would count 0 + 1 + 2 = 3 instead of 2.
            MappingSetup setup;
            // Controllers 20 and 21 go to different targets, so the two mappings cannot be taken
            // for one.
            for (int i = 0; i < count; ++i)
                setup.mappings.push_back (mappingOnController (20 + i, i == 0 ? "param:cutoff" : "param:resonance"));
            hub().applyMappingSetup (setup);
            EXPECT_EQ (makePanel().getNote (PortsPanel::Note::mappingCount).getText(), text);
        }
    }
}
