// What the MIDI ports panel's controls do: the units' ports, the routing switches, the pattern-out
// and incoming-notes settings, the controller input, "MIDI map..." and the clock's outputs.
#include "ui/ports/PortsFixture.h"

#include <functional>

namespace qarn::test
{
    namespace
    {
        using ClockTarget = SessionState::ClockTarget;
        using Targets = std::vector<ClockTarget>;

        // getValue() gives the 0 to 1 form, which is converted back to the parameter's own units
        // so that a choice reads as its index. The id must name an existing parameter.
        float plainValue (VantorelAudioProcessor& p, const juce::String& id)
        {
            auto* parameter = p.getParameterTree().getParameter (id);
            return parameter->convertFrom0to1 (parameter->getValue());
        }

        // Ticked rows get " [x]" after their text, so one comparison of the whole array checks the
        // wording, the order and the ticks together.
        juce::StringArray itemTexts (const TestMenus::Shown& menu)
        {
            juce::StringArray texts;
            for (const auto& row : menu.items())
                texts.add (row.text + (row.ticked ? " [x]" : ""));
            return texts;
        }
    }

    class MidiPortsActions : public PortsFixture
    {
    protected:
        // Both directions carry the same name, as the two ends of one device do. The "-in" and
        // "-out" endings let a test tell from a stored identifier which list it came from.
        void plugBoth (const juce::String& name, const juce::String& identifier)
        {
            ports.plugInput (name, identifier + "-in");
            ports.plugOutput (name, identifier + "-out");
        }
    };

    TEST_F (MidiPortsActions, UnitPortChoicesOpenThePortTheItemShowedAndNoneClosesIt)
    {
        plugBoth ("Alpha", "a");
        plugBoth ("Beta", "b");
        makePanel();

        // Item 1 is "(none)" and the devices follow from 2 in the order they were plugged: Alpha
        // is 2 and Beta is 3. The controller's indexes start at 0 without the "(none)" entry, so
        // item 3 becomes index 1.
        choose (list (List::td3Input), 3);
        choose (list (List::td3Output), 3);
        UiDriver::pumpPending();
        EXPECT_EQ (unit().selectedInputIndex(), 1);
        EXPECT_EQ (unit().selectedOutputIndex(), 1);
        EXPECT_EQ (list (List::td3Output).getSelectedId(), 3);

        choose (list (List::td3Output), 1);
        UiDriver::pumpPending();
        EXPECT_EQ (unit().selectedOutputIndex(), -1);
        // Only the output was given up, yet the unit no longer counts as open: it needs both of
        // its ports.
        EXPECT_FALSE (unit().unitPortsOpen());
        EXPECT_EQ (list (List::td3Output).getSelectedId(), 1);
        EXPECT_EQ (list (List::td3Output).getText(), "(none)");

        // Beta goes from the controller's list before the panel hears of it: its item opens
        // nothing, and the list shows the truth again.
        ports.unplug ("b-in");
        // The controller lists its ports again, but no message is pumped before the choice, so the
        // panel still offers its old item 3. Pumping in between could refresh the list and take
        // away the stale item this part is about.
        unit().listPorts();
        choose (list (List::td3Input), 3);
        EXPECT_EQ (unit().selectedInputIndex(), -1);
        UiDriver::pumpPending();
        EXPECT_EQ (itemsOf (list (List::td3Input)), (std::vector<std::pair<int, juce::String>> { { 1, "(none)" }, { 2, "Alpha" } }));
    }

    TEST_F (MidiPortsActions, Tb03ChoicesStoreTheDeviceTheItemShowedEvenAfterItWasUnplugged)
    {
        plugBoth ("Alpha", "a");
        plugBoth ("Beta", "b");
        makePanel();

        // Alpha goes between the list's refresh and the choice: item 3 still means Beta.
        ports.unplug ("a-in");
        // With Alpha's input gone, Beta would be item 2 in a fresh list. The choice is resolved by
        // what the list showed when it was filled, so item 3 still leads to "b-in".
        choose (list (List::tb03Input), 3);
        EXPECT_EQ (hub().getTb03Input().identifier, "b-in");
        EXPECT_EQ (list (List::tb03Input).getText(), "Beta");

        // Only "a-in" was unplugged, so Alpha's output is still there and can be opened.
        choose (list (List::tb03Output), 2);
        EXPECT_EQ (hub().getTb03Output().identifier, "a-out");
        EXPECT_TRUE (hub().isTb03OutputActive());

        // The " (not connected)" entry changes nothing; "(none)" stores no port and closes it.
        ports.unplug ("b-in");
        // A fresh panel meets a stored input that is no longer plugged in. It has to show that as
        // an entry of its own, with an id apart from the numbered devices, or the stored choice
        // would look like "(none)".
        makePanel();
        ASSERT_EQ (list (List::tb03Input).getSelectedId(), PortsPanel::notConnectedId);
        choose (list (List::tb03Input), PortsPanel::notConnectedId);
        EXPECT_EQ (hub().getTb03Input().identifier, "b-in");

        choose (list (List::tb03Input), 1);
        EXPECT_TRUE (hub().getTb03Input().identifier.isEmpty());
        EXPECT_FALSE (hub().getPortWiring().isTb03InputOpen());
        EXPECT_EQ (list (List::tb03Input).getSelectedId(), 1);
        // indexOfItemId() gives -1 for an id the list does not hold: once nothing is stored, the
        // extra entry goes too.
        EXPECT_EQ (list (List::tb03Input).indexOfItemId (PortsPanel::notConnectedId), -1);
    }

    TEST_F (MidiPortsActions, RoutingLampsStoreTheirSwitchAndGateReceiveFromTb03)
    {
        auto& p = makePanel();
        auto& h = hub();
        struct Case
        {
            Lamp lamp;
            std::function<bool()> stored;
        };
        // The order matters. The receive lamp takes clicks only after the TD-3-MO's controller
        // mode is on, so that case comes before it. The TB-03's controller mode comes earlier
        // still, while the TD-3-MO's is off.
        const Case cases[] = {
            { Lamp::td3SendPattern, [&h]
              { return h.getSendToTd3(); } },
            { Lamp::tb03SendPattern, [&h]
              { return h.getSendToTb03(); } },
            { Lamp::tb03ControllerMode, [&h]
              { return h.getTb03Controller(); } },
            { Lamp::td3ControllerMode, [&h]
              { return h.getTd3Controller(); } },
            { Lamp::receiveFromTb03, [&h]
              { return h.getTd3ReceivesTb03(); } },
        };
        ASSERT_FALSE (lamp (Lamp::td3ControllerMode).getToggleState());
        for (const auto& c : cases)
        {
            // Each case compares with the value found just before its click, so the table does not
            // depend on the switches' defaults.
            const auto before = c.stored();
            click (p.getLamp (c.lamp));
            EXPECT_EQ (c.stored(), ! before) << static_cast<int> (c.lamp);
            EXPECT_EQ (p.getLamp (c.lamp).getToggleState(), c.stored()) << static_cast<int> (c.lamp);
        }
        // TB-03's controller mode alone did not enable it; the TD-3-MO's did.
        EXPECT_TRUE (lamp (Lamp::receiveFromTb03).isEnabled());
        EXPECT_TRUE (h.getTd3ReceivesTb03());

        // Turning the TD-3-MO's controller mode off only locks the receive lamp. The stored choice
        // stays on and the lamp stays lit, so it is still there when the mode comes back.
        click (lamp (Lamp::td3ControllerMode));
        EXPECT_FALSE (lamp (Lamp::receiveFromTb03).isEnabled());
        EXPECT_TRUE (lamp (Lamp::receiveFromTb03).getToggleState());
        EXPECT_TRUE (h.getTd3ReceivesTb03());

        click (lamp (Lamp::tb03ControllerMode));
        EXPECT_FALSE (lamp (Lamp::receiveFromTb03).isEnabled());
    }

    TEST_F (MidiPortsActions, ChannelAndModeListsSetTheirParameterOrChannel)
    {
        makePanel();
        auto& h = hub();
        struct Case
        {
            List which;
            int id;
            std::function<float()> result;
            float expected;
        };
        // The lists map their ids in two ways. The pattern channel and the mode store the id less
        // one, so 17 becomes 16 and 4 becomes 3. The notes and controller channels store the id
        // itself from 1 to 16, and their item 17 becomes 0. Each row expects another value than
        // the row before it in the same list, so a choice that did nothing would fail.
        const Case cases[] = {
            { List::patternChannel, 17, [&h]
              { return plainValue (h, "midiOutChannel"); },
              16.0f },
            { List::patternChannel, 1, [&h]
              { return plainValue (h, "midiOutChannel"); },
              0.0f },
            { List::patternChannel, 9, [&h]
              { return plainValue (h, "midiOutChannel"); },
              8.0f },
            { List::mode, 4, [&h]
              { return static_cast<float> (h.getIncomingMidiMode()); },
              3.0f },
            { List::mode, 2, [&h]
              { return static_cast<float> (h.getIncomingMidiMode()); },
              1.0f },
            { List::notesChannel, 5, [&h]
              { return static_cast<float> (h.getNotesInChannel()); },
              5.0f },
            { List::notesChannel, 17, [&h]
              { return static_cast<float> (h.getNotesInChannel()); },
              0.0f },
            { List::controllerChannel, 16, [&h]
              { return static_cast<float> (h.getControllerChannel()); },
              16.0f },
            { List::controllerChannel, 17, [&h]
              { return static_cast<float> (h.getControllerChannel()); },
              0.0f },
        };
        for (const auto& c : cases)
        {
            choose (list (c.which), c.id);
            EXPECT_FLOAT_EQ (c.result(), c.expected) << static_cast<int> (c.which) << " id " << c.id;
        }
    }

    TEST_F (MidiPortsActions, ControllerChoicesCountAsMappingChangesAndNotesChoicesOpenTheirInput)
    {
        plugBoth ("Keys", "k");
        plugBoth ("Pads", "p");
        makePanel();
        auto& h = hub();

        const auto before = h.mappingChangeCounter();
        choose (list (List::controllerPort), 3);
        EXPECT_EQ (h.getControllerInput().identifier, "p-in");
        EXPECT_EQ (list (List::controllerPort).getSelectedId(), 3);
        EXPECT_GT (h.mappingChangeCounter(), before);

        // The counter is read again here, so the channel has to raise it by itself and cannot pass
        // on the port's change.
        const auto afterPort = h.mappingChangeCounter();
        choose (list (List::controllerChannel), 3);
        EXPECT_GT (h.mappingChangeCounter(), afterPort);

        choose (list (List::notesPort), 2);
        EXPECT_EQ (h.getNotesInput().identifier, "k-in");

        // A notes input that does not open is stored as no choice.
        ports.refuseToOpen ("p-in");
        choose (list (List::notesPort), 3);
        // "k-in" was stored until now. The failed choice does not fall back to it: the identifier
        // ends up empty.
        EXPECT_TRUE (h.getNotesInput().identifier.isEmpty());
        EXPECT_EQ (list (List::notesPort).getSelectedId(), 1);
    }

    TEST_F (MidiPortsActions, AControllerOrNotesInputThatDoesNotOpenSaysWhyWhereTheUnitsPortsDo)
    {
        plugBoth ("Keys", "k");
        plugBoth ("Pads", "p");
        ports.refuseToOpen ("p-in");
        makePanel();

        const struct
        {
            List which;
            const char* what;
        } cases[] = { { List::controllerPort, "the controller input" }, { List::notesPort, "the notes input" } };
        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.what);
            // A known, error-free status is set first, so the message checked below must come from
            // this choice and not from the case before.
            unit().setStatus ("Ready.", false);
            choose (list (c.which), 3);
            UiDriver::pumpPending();
            EXPECT_EQ (list (c.which).getSelectedId(), 1) << "the choice falls back to none";
            EXPECT_EQ (unit().statusText(), juce::String ("Could not open ") + c.what + " \"Pads\" (id p-in). It may have been unplugged; press rescan (midi panel).");
            EXPECT_TRUE (unit().statusIsError());

            // A choice that opens says nothing of its own.
            unit().setStatus ("Ready.", false);
            choose (list (c.which), 2);
            EXPECT_EQ (list (c.which).getSelectedId(), 2);
            EXPECT_EQ (unit().statusText(), "Ready.");
        }
        EXPECT_EQ (hub().getControllerInput().identifier, "k-in");
        EXPECT_EQ (hub().getNotesInput().identifier, "k-in");
    }

    TEST_F (MidiPortsActions, PatternPortChoicesGoToTheProcessor)
    {
        ports.plugOutput ("Synth", "out-synth");
        makePanel();
        choose (list (List::patternPort), 2);
        EXPECT_EQ (hub().getPatternPort().identifier, "out-synth");
        EXPECT_EQ (list (List::patternPort).getSelectedId(), 2);

        choose (list (List::patternPort), 1);
        EXPECT_TRUE (hub().getPatternPort().identifier.isEmpty());
        EXPECT_EQ (list (List::patternPort).getSelectedId(), 1);
    }

    TEST_F (MidiPortsActions, MidiMapClosesTheCallOutBoxFirstAndThenOpensTheMap)
    {
        // The second round passes an empty hook, which the button must not call: an empty
        // std::function throws. The box still has to close.
        for (const auto withHook : { true, false })
        {
            Board anchor;
            anchor.setBounds (0, 0, 120, 40);
            OnDesktop shown (anchor);

            bool boxGoneWhenOpened = false;
            int opened = 0;
            // A SafePointer turns null when its component is deleted, which is how the test sees
            // the box go. The hook captures this variable by reference, so it sees the box
            // assigned further down although the hook is made first.
            juce::Component::SafePointer<juce::CallOutBox> box;
            std::function<void()> hook;
            if (withHook)
                hook = [&]
                {
                    ++opened;
                    boxGoneWhenOpened = box == nullptr || ! box->isVisible();   // closed; JUCE deletes it afterwards
                };
            box = &device::showMidiPortsCallOut (unit(), hub(), anchor, hook);
            UiDriver::pumpPending();
            ASSERT_NE (box, nullptr);
            auto* shownPanel = dynamic_cast<PortsPanel*> (box->getChildComponent (0));
            ASSERT_NE (shownPanel, nullptr);

            click (shownPanel->getMidiMapButton());
            // The box is closed and deleted through the message loop, so the test waits for the
            // pointer to clear. The pump after it runs whatever was posted meanwhile, before the
            // hook's count is read.
            UiDriver::pumpUntil ([&]
                                 { return box == nullptr; });
            UiDriver::pumpPending();
            EXPECT_EQ (box, nullptr);
            EXPECT_EQ (opened, withHook ? 1 : 0);
            EXPECT_EQ (boxGoneWhenOpened, withHook);
        }
    }

    //==============================================================================
    TEST_F (MidiPortsActions, ClockOutLampsAddAndRemoveTheirTargetAndSwitchTheClockOnOnly)
    {
        auto& h = hub();
        // Starts with no targets and the clock off, so that the first lamp can be seen to do both:
        // add its target and switch the clock on.
        h.setClockTargets ({});
        h.setClockOut (false);
        makePanel();
        ASSERT_FALSE (lamp (Lamp::td3ClockOut).getToggleState());

        click (lamp (Lamp::td3ClockOut));
        // The units are stored under fixed names that start with "@" and not under a port's
        // identifier, so no port needs to be chosen or plugged in for this.
        EXPECT_EQ (h.getClockTargets(), (Targets { { "@td3", "TD-3-MO midi out" } }));
        EXPECT_TRUE (h.isClockOutOn());
        EXPECT_TRUE (lamp (Lamp::sendClock).getToggleState());

        click (lamp (Lamp::tb03ClockOut));
        EXPECT_EQ (h.getClockTargets(), (Targets { { "@td3", "TD-3-MO midi out" }, { "@tb03", "TB-03 midi out" } }));

        click (lamp (Lamp::td3ClockOut));
        // Removing one target keeps the other and leaves the clock running; in this test the clock
        // goes off only through its own lamp.
        EXPECT_EQ (h.getClockTargets(), (Targets { { "@tb03", "TB-03 midi out" } }));
        EXPECT_TRUE (h.isClockOutOn());
        EXPECT_FALSE (lamp (Lamp::td3ClockOut).getToggleState());

        click (lamp (Lamp::sendClock));
        EXPECT_FALSE (h.isClockOutOn());
    }

    TEST_F (MidiPortsActions, OtherOutputsMenuLeavesOutTheUnitsOutputsAndListsUnpluggedTargetsLast)
    {
        ports.plugOutput ("Unit", "o-unit");
        ports.plugOutput ("Tb", "o-tb");
        ports.plugOutput ("Drums", "o-drums");
        auto& h = hub();
        h.setClockTargets ({ { "o-gone", "Gone" }, { "o-drums", "Drums" } });
        auto& p = makePanel();

        click (p.getOtherOutputsButton());
        ASSERT_EQ (menus.shown.size(), 1u);
        EXPECT_TRUE (menus.shown.back().rows.front().header);
        EXPECT_EQ (menus.shown.back().rows.front().text, "Send the clock to other outputs too");
        // "Gone" comes first among the stored targets but last in the menu: the plugged outputs
        // are listed in their own order, and the missing targets follow.
        EXPECT_EQ (itemTexts (menus.shown.back()), juce::StringArray ({ "Unit", "Tb", "Drums [x]", "Gone (not connected) [x]" }));
        menus.choose (0);
        UiDriver::pumpPending();
        EXPECT_EQ (menus.shown.size(), 1u);   // closed without a choice: not shown again

        unit().chooseOutput (0);
        // The order in the braces differs from the clock targets: here the name comes first and
        // the identifier second, while a ClockTarget has the identifier first.
        h.setTb03Output ({ "Tb", "o-tb" });
        UiDriver::pumpPending();
        click (p.getOtherOutputsButton());
        EXPECT_EQ (itemTexts (menus.shown.back()), juce::StringArray ({ "Drums [x]", "Gone (not connected) [x]" }));

        // Unticking the unplugged one removes it, and the menu comes back without it.
        menus.choose (2);
        // Item 2 was "Gone". After an untick the menu is shown again from the message loop, so the
        // pump is needed before the count reaches 3: two clicks on the button and one return.
        UiDriver::pumpPending();
        EXPECT_EQ (h.getClockTargets(), (Targets { { "o-drums", "Drums" } }));
        ASSERT_EQ (menus.shown.size(), 3u);
        EXPECT_EQ (itemTexts (menus.shown.back()), juce::StringArray ({ "Drums [x]" }));
        menus.choose (1);
        UiDriver::pumpPending();
        EXPECT_TRUE (h.getClockTargets().empty());
        EXPECT_EQ (p.getOtherOutputsButton().getButtonText(), "other outputs: none (choose...)");

        // An answer after the panel is gone is ignored.
        panel.reset();
        // If this answer still reached the processor, Drums would be ticked again and the targets
        // would not be empty.
        menus.choose (1);
        UiDriver::pumpPending();
        EXPECT_TRUE (h.getClockTargets().empty());
    }

    TEST_F (MidiPortsActions, TheCaptionNamesTheOtherOutputsAndMarksTheUnpluggedOnes)
    {
        ports.plugOutput ("A", "o-a");
        ports.plugOutput ("B", "o-b");
        auto& h = hub();
        h.setClockOut (true);
        struct Case
        {
            Targets targets;
            juce::String caption;
        };
        // The units' "@" targets have lamps of their own and are left out, even between two
        // others: A, TB-03, B reads "A, B". A missing output keeps its stored place, so X comes
        // before A here, unlike in the menu, where missing ones go last.
        const Case cases[] = {
            { {}, "other outputs: none (choose...)" },
            { { { "@td3", "TD-3-MO midi out" } }, "other outputs: none (choose...)" },
            { { { "o-a", "A" }, { "@tb03", "TB-03 midi out" }, { "o-b", "B" } }, "other outputs: A, B" },
            { { { "o-x", "X" }, { "o-a", "A" } }, "other outputs: X (not connected), A" },
        };
        for (const auto& c : cases)
        {
            h.setClockTargets (c.targets);
            UiDriver::pumpPending();
            EXPECT_EQ (makePanel().getOtherOutputsButton().getButtonText(), c.caption);
        }
    }

    TEST_F (MidiPortsActions, TheDelayTakesWholeMillisecondsWithinItsRange)
    {
        makePanel();
        auto& slider = panel->getDelaySlider();
        // The range is -100 to 300, so 500 ends at 300 and -250 at -100, while -3 passes
        // unchanged. 299.6 is rounded to 300 and not cut to 299. No two neighbouring cases store
        // the same number, so each one has to change the delay.
        const std::pair<double, int> cases[] = { { 42.0, 42 }, { 500.0, 300 }, { -250.0, -100 }, { -3.0, -3 }, { 299.6, 300 } };
        for (const auto& [typed, stored] : cases)
        {
            // The synchronous notification runs the slider's handlers before setValue() returns,
            // so the stored delay can be read without pumping messages.
            slider.setValue (typed, juce::sendNotificationSync);
            EXPECT_EQ (hub().getClockDelayMs(), stored) << typed;
        }
    }
}
