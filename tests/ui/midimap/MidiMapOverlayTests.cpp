// The MIDI map over the editor: its bar and marks, which clicks and keys learn, forget, stop
// learning and close, and the status line on the manual clock.
#include "ui/midimap/MapOverlayFixture.h"

#include "midimap/MappingSetup.h"
#include "ui/kit/PanelPalette.h"
#include "ui/midimap/LearnColours.h"
#include "ui/support/RepaintCounter.h"

namespace qarn::test
{
    namespace
    {
        using ui::MidiMapOverlay;
        using R = juce::Rectangle<int>;

        // The tint laid over the editor while the map is open. The pixel checks blend it with a
        // control's own colour to get the colour expected on screen.
        const juce::Colour& veil = ui::PanelPalette::mapVeil;

        // For tests whose expected text or look may differ between the standalone program and the
        // plug-in; each runs once for either wrapper.
        class MapOverlayLook : public MapOverlayFixture,
                               public testing::WithParamInterface<juce::AudioProcessor::WrapperType>
        {
        };
    }

    // Checks the layout by numbers first and the drawing by pixels after. The pixel part needs a
    // mapped control, a learned one and an unmapped one on screen at once: the lamp, the knob and
    // the section.
    TEST_P (MapOverlayLook, BarButtonsLabelsAndMarksAt1100x824)
    {
        const auto daw = GetParam() == juce::AudioProcessor::wrapperType_VST3;
        processorInstance = makeProcessorAs (GetParam(), processorClock, ports);
        processor().setMappings ({ mappingOf (2, 74, "param:resonance") }, false);
        auto& map = openMap();

        EXPECT_EQ (map.getBounds(), R (0, 0, 1100, 824));
        // The bar's height is the 38 pixels of a button with 7 above and 7 below, 52 in all.
        EXPECT_EQ (map.getTopBar(), R (0, 0, 1100, 52));
        // Buttons are placed from the right. Done ends at 1090, 10 short of the edge; Clear all
        // ends 8 before Done, at 1012; each further button ends 6 before the last, so Import is at
        // 1012 - 80 - 6 - 80 = 846.
        EXPECT_EQ (map.getDoneButton().getBounds(), R (1020, 7, 70, 38));
        EXPECT_EQ (map.getClearAllButton().getBounds(), R (932, 7, 80, 38));
        EXPECT_EQ (map.getImportButton().getBounds(), R (846, 7, 80, 38));
        EXPECT_EQ (map.getExportButton().getBounds(), R (760, 7, 80, 38));
        EXPECT_EQ (map.getPresetsButton().getBounds(), R (674, 7, 80, 38));
        // The labels take what is left, up to 12 pixels before the Presets button: 10 + 652 = 662,
        // against 674. The two share the height of a button, 21 + 17 = 38.
        EXPECT_EQ (map.getHelpLabel().getBounds(), R (10, 7, 652, 21));
        EXPECT_EQ (map.getStatusLabel().getBounds(), R (10, 28, 652, 17));
        EXPECT_EQ (map.getHelpLabel().getText(), "MIDI map: click a control, then move a knob or press a button on any MIDI "
                                                 "controller. Right-click a control to forget its mapping.");
        // What listens without a controller input: the DAW's track, or the standalone's own inputs.
        EXPECT_EQ (map.getStatusLabel().getText(),
                   daw ? "Controller input: none (midi > Controller / remote > port); CCs from the DAW still count.   No CC received yet."
                       : "Controller input: none (midi > Controller / remote > port); CCs from the Audio/MIDI Settings inputs "
                         "still count.   No CC received yet.");
        EXPECT_EQ (map.getPresetsButton().getTooltip(),
                   "Ready-made mappings for controllers, and your own saved ones: use one, or save these as one.");
        EXPECT_EQ (map.getExportButton().getTooltip(), "Save these mappings to a file, to use in another project.");
        EXPECT_EQ (map.getImportButton().getTooltip(), "Replace these mappings with ones saved from Vantorel.");
        // A button that took the focus on a click would be the first to get the keys that the map
        // uses itself, such as Escape and space.
        for (auto* button : { &map.getDoneButton(), &map.getExportButton(), &map.getImportButton(),
                              &map.getClearAllButton(), &map.getPresetsButton() })
            EXPECT_FALSE (button->getWantsKeyboardFocus()) << button->getButtonText();
        // Both start as true, so a false afterwards must have come from the label.
        bool clicks = true, childClicks = true;
        map.getHelpLabel().getInterceptsMouseClicks (clicks, childClicks);
        // Clicks on the help text go through to the map beneath it.
        EXPECT_FALSE (clicks);

        processor().startLearning ("param:cutoff", "cutoff");
        const auto name = juce::String ("midimap-overlay-") + (daw ? "daw-" : "") + "1100x824";
        // Taken before any tick, while the learned mark is in its dimmer phase.
        const auto steady = writeSnapshot (editor(), name);

        // The bar's last two rows are orange, the row above them is the bar.
        for (const int x : { 4, 400, 1095 })
        {
            // The bar covers rows 0 to 51, so its last two are 50 and 51. The three columns are
            // near the left edge, in the middle and near the right edge.
            EXPECT_TRUE (pixelNear (steady, x, 50, ui::PanelPalette::learnHighlight)) << x;
            EXPECT_TRUE (pixelNear (steady, x, 51, ui::PanelPalette::learnHighlight)) << x;
            EXPECT_FALSE (pixelNear (steady, x, 49, ui::PanelPalette::learnHighlight, 40)) << x;
        }

        // The mapped lamp's label box, left of its text, in the mapped blue.
        const auto lampBox = ui::learn::boxAround (lamp.getBounds());
        // The label is a strip 13 pixels high at the bottom of the box; 7 down from its top is
        // about its middle, and 2 in from the left is before the text begins.
        EXPECT_TRUE (pixelNear (steady, static_cast<int> (lampBox.getX()) + 2, static_cast<int> (lampBox.getBottom()) - 13 + 7,
                                ui::PanelPalette::learnMapped));

        // The learned knob's fill blinks between alpha 64 and 115 on the 400 ms tick.
        const auto underVeil = over (juce::Colour (controlColour), veil);
        // Three layers are blended in the order they are drawn: the control, the veil over it, and
        // the highlight on top at alpha 64 of 255, about a quarter.
        EXPECT_TRUE (pixelNear (steady, 350, 345, over (underVeil, ui::PanelPalette::learnHighlight.withAlpha (static_cast<juce::uint8> (64)))));
        // The tick is called by hand, so the blink changes phase without 400 ms of waiting.
        map.timerCallback();
        const auto lit = writeSnapshot (editor(), name + "-blink");
        EXPECT_TRUE (pixelNear (lit, 350, 345, over (underVeil, ui::PanelPalette::learnHighlight.withAlpha (static_cast<juce::uint8> (115)))));
        map.timerCallback();
        EXPECT_TRUE (pixelNear (writeSnapshot (editor(), name), 350, 345,
                                over (underVeil, ui::PanelPalette::learnHighlight.withAlpha (static_cast<juce::uint8> (64)))));

        // An unmapped learnable control is only outlined: its middle shows the veil alone.
        EXPECT_TRUE (pixelNear (steady, 450, 400, over (juce::Colour (sectionColour), veil)));
    }

    // Clearing counts as a change by the user, and such a change normally leads to the question
    // about sharing. The test shows that an empty list holds the question back, both on closing
    // and on the later watch.
    TEST_P (MapOverlayLook, ClearAllAndDoneLeaveAnEmptyMapThatOffersNothingToShare)
    {
        processorInstance = makeProcessorAs (GetParam(), processorClock, ports);
        auto& p = processor();
        p.setMappings ({ mappingOf (0, 74, "param:cutoff") }, false);
        auto& map = openMap();
        // Looks through all open dialogs by title, since the newest need not be this one. The cast
        // on the last line gives both returns the same type, which a lambda without a stated
        // return type needs.
        const auto shareQuestion = [this]
        {
            for (auto* open : dialogsOn (editor()))
                if (open->getTitle() == "Use these MIDI mappings in other Vantorels?")
                    return open;
            return static_cast<ui::PanelDialog*> (nullptr);
        };
        // The clock is advanced and the timer called by hand, because moving the manual clock does
        // not fire a timer.
        const auto watch = [this]
        {
            processorClock.advance (VantorelAudioProcessorEditor::mappingWatchMs);
            editor().getMappingWatch().timerCallback();
        };

        map.getClearAllButton().triggerClick();
        UiDriver::pumpPending();
        ASSERT_NE (dialog(), nullptr);
        const auto counted = p.mappingChangeCounter();
        answer (*dialog(), 0);
        ASSERT_TRUE (p.getMappings().empty());
        ASSERT_GT (p.mappingChangeCounter(), counted) << "clearing is the user's change";

        map.getDoneButton().triggerClick();
        UiDriver::pumpPending();
        ASSERT_EQ (editor().getMidiMapOverlay(), nullptr);
        EXPECT_EQ (shareQuestion(), nullptr) << "closing the map with nothing in it asks nothing";
        watch();
        EXPECT_EQ (shareQuestion(), nullptr) << "nor does the watch later";

        // The next mapping made is offered again.
        p.setMappings ({ mappingOf (0, 71, "param:resonance") }, true);
        watch();
        // Without this the two checks above would pass even if the question never came at all.
        EXPECT_NE (shareQuestion(), nullptr);
    }

    TEST_P (MapOverlayLook, TheLastControllerFromTheHostsMidiIsNamedAsEachWrapperGetsIt)
    {
        // In a plug-in the host's MIDI is its track; the standalone's comes from the inputs of its
        // Audio/MIDI Settings, and it has no DAW to name.
        const auto daw = GetParam() == juce::AudioProcessor::wrapperType_VST3;
        processorInstance = makeProcessorAs (GetParam(), processorClock, ports);
        auto& map = openMap();
        processorClock.set (50000.0);
        // Channel 5, controller 74, value 127, as the host's MIDI would bring it. It appears in
        // the status only after the tick below.
        processor().pushControllerEvent (0, 5, 74, 127);
        processor().pumpTick();
        // The text is asked for directly, so no tick of the map's own timer is needed.
        EXPECT_TRUE (map.statusText().endsWith (daw ? "   Last CC: DAW track, channel 5, CC 74 = 127 (now)"
                                                    : "   Last CC: Audio/MIDI Settings input, channel 5, CC 74 = 127 (now)"))
            << map.statusText();
        // Compares both ways: the plug-in has to name the DAW and the standalone may not, anywhere
        // in the line.
        EXPECT_EQ (daw, map.statusText().contains ("DAW"));
    }

    INSTANTIATE_TEST_SUITE_P (BothWrappers, MapOverlayLook,
                              testing::Values (juce::AudioProcessor::wrapperType_Standalone, juce::AudioProcessor::wrapperType_VST3),
                              wrapperName);

    // Sizes have to stop at zero when margins and buttons ask for more than there is.
    TEST_F (MapOverlayFixture, ASmallWindowShrinksTheBarAndButtonsWithoutNegativeSizes)
    {
        auto& map = openMap();
        map.setSize (200, 30);
        EXPECT_EQ (map.getTopBar(), R (0, 0, 200, 30));
        // 200 less the margin of 10 leaves Done from 120 to 190, and 30 less 7 above and below
        // leaves a height of 16.
        EXPECT_EQ (map.getDoneButton().getBounds(), R (120, 7, 70, 16));
        // The other four buttons with their gaps take 346 pixels at full size, but only 110 are
        // left between the margin and Done. Presets comes last from the right and gets nothing.
        EXPECT_EQ (map.getPresetsButton().getBounds().getWidth(), 0);
        EXPECT_EQ (map.getHelpLabel().getBounds().getWidth(), 0);
        map.setSize (10, 10);
        // 10 less two margins of 10 would be -10 wide, and 10 less two of 7 would be -4 high; both
        // become 0.
        EXPECT_EQ (map.getDoneButton().getBounds(), R (10, 7, 0, 0));
    }

    TEST_F (MapOverlayFixture, TargetsLeaveOutControlsBehindTheBarAndTheSmallestOneWins)
    {
        auto& map = openMap();
        // The editor's own controls can be learnable too and would otherwise join the list below.
        onlyTestControls();

        juce::StringArray collected;
        for (const auto& target : map.collectTargets())
            collected.add (target.target + " " + target.bounds.toString());
        // Bounds are in the map's coordinates: the knob at 20, 20 in a section at 300, 300 is
        // listed at 320, 320. The barred control ends at 40, behind the 52 of the bar, and is left
        // out. The partly covered one reaches 70 and keeps its full bounds, not cut at the bar.
        EXPECT_EQ (collected, juce::StringArray ({ "ui:test.section 300 300 200 150", "param:cutoff 320 320 60 60",
                                                   "param:resonance 600 300 80 40", "ui:test.partly 520 30 60 40" }));

        // A rectangle holds its left and top edge but not its right and bottom one. The section is
        // 200 by 150 at 300, 300, so 499, 449 is its last pixel and 500, 449 is already outside.
        // The last point is on the partly covered control, at 60, below the bar.
        const struct
        {
            juce::Point<int> at;
            const char* target;
        } cases[] = {
            { { 350, 350 }, "param:cutoff" },      // inside the section too: the smaller wins
            { { 320, 320 }, "param:cutoff" },      // left and top edges are inside
            { { 380, 350 }, "ui:test.section" },   // the knob's right edge is outside
            { { 499, 449 }, "ui:test.section" },
            { { 500, 449 }, "" },
            { { 430, 25 }, "" },   // the control behind the bar
            { { 550, 60 }, "ui:test.partly" },
        };
        for (const auto& c : cases)
        {
            // No target and an empty name count as the same here, so one table serves hits and
            // misses.
            const auto found = map.targetAt (c.at);
            EXPECT_EQ (found.has_value() ? found->target : juce::String(), c.target) << c.at.toString();
        }

        // Hidden controls, or controls in a hidden section, are not shown.
        lamp.setVisible (false);
        EXPECT_FALSE (map.targetAt ({ 640, 320 }).has_value());
        section.setVisible (false);
        // The knob goes with the section that holds it, and the lamp is still hidden, so only the
        // partly covered control is left.
        EXPECT_EQ (map.collectTargets().size(), 1u);
        lamp.setVisible (true);
        section.setVisible (true);

        // Calls the handler with a made-up event; the first point is on the knob and the second on
        // no control at all.
        map.mouseMove (driver.eventFor (map, { 350, 350 }));
        EXPECT_EQ (map.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::PointingHandCursor));
        map.mouseMove (driver.eventFor (map, { 700, 600 }));
        EXPECT_EQ (map.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::NormalCursor));
    }

    // Follows one sequence of clicks on the knob at 350, 350 and the lamp at 640, 320. What each
    // click does depends on the learning state left by the one before.
    TEST_F (MapOverlayFixture, ClicksLearnMoveAndEndLearningAndRightClicksForget)
    {
        auto& map = openMap();
        onlyTestControls();
        auto& p = processor();

        driver.click (map, { 350, 350 });
        EXPECT_EQ (p.getMidiMappings().getLearnTarget(), "param:cutoff");
        EXPECT_EQ (p.getMidiMappings().getLearnName(), "cutoff");
        driver.click (map, { 640, 320 });
        EXPECT_EQ (p.getMidiMappings().getLearnTarget(), "param:resonance") << "another control moves the learning";
        driver.click (map, { 640, 320 });
        EXPECT_FALSE (p.getMidiMappings().isLearning()) << "a second click on the learned control ends it";
        driver.click (map, { 430, 25 });
        EXPECT_FALSE (p.getMidiMappings().isLearning()) << "nothing is learnt through the bar";

        // Right-clicking an unmapped control stops learning and counts no change.
        driver.click (map, { 350, 350 });
        // Read while learning is on, so that stopping it would show here if it counted as a
        // change.
        const auto counted = p.mappingChangeCounter();
        driver.click (map, { 640, 320 }, UiDriver::right);
        EXPECT_FALSE (p.getMidiMappings().isLearning());
        EXPECT_EQ (p.mappingChangeCounter(), counted);

        // Right-clicking a mapped one removes its target's mappings, counted once.
        p.setMappings ({ mappingOf (0, 74, "param:resonance"), mappingOf (0, 71, "param:cutoff") }, false);
        driver.click (map, { 640, 320 }, UiDriver::right);
        // Only the mapping of the clicked lamp goes; the knob's stays.
        EXPECT_EQ (p.getMappings(), (std::vector<MidiMapping> { mappingOf (0, 71, "param:cutoff") }));
        // Compared with the value read before setMappings above, which shows that setting mappings
        // with false is not counted.
        EXPECT_EQ (p.mappingChangeCounter(), counted + 1);
        EXPECT_NE (editor().getMidiMapOverlay(), nullptr) << "clicks never close the map";
    }

    TEST_F (MapOverlayFixture, EscapeEndsLearningThenClosesAndOnlyCtrlKeysPassThrough)
    {
        auto& map = openMap();
        auto& p = processor();
        const juce::KeyPress escape (juce::KeyPress::escapeKey);

        // True means that the map keeps the key to itself and nothing behind it sees it; false
        // hands it on. Ctrl decides even for Escape, while Escape with Shift or Alt is kept but
        // has no effect.
        const struct
        {
            juce::KeyPress key;
            bool used;
        } keys[] = {
            { juce::KeyPress ('a'), true },
            { juce::KeyPress (juce::KeyPress::spaceKey), true },
            { juce::KeyPress (juce::KeyPress::escapeKey, juce::ModifierKeys::shiftModifier, 0), true },
            { juce::KeyPress (juce::KeyPress::escapeKey, juce::ModifierKeys::altModifier, 0), true },
            { juce::KeyPress ('z', juce::ModifierKeys::ctrlModifier, 0), false },
            { juce::KeyPress (juce::KeyPress::escapeKey, juce::ModifierKeys::ctrlModifier, 0), false },
        };
        // Learning is on while the keys are tried, so an Escape taken by mistake would end it and
        // show below.
        p.startLearning ("param:cutoff", "cutoff");
        for (const auto& k : keys)
            EXPECT_EQ (map.keyPressed (k.key), k.used) << k.key.getTextDescription();
        UiDriver::pumpPending();
        EXPECT_TRUE (p.getMidiMappings().isLearning()) << "Escape with a modifier does nothing";

        EXPECT_TRUE (map.keyPressed (escape));
        EXPECT_FALSE (p.getMidiMappings().isLearning());
        UiDriver::pumpPending();
        // Compares the address, so a map that was closed and opened again would not pass. It has
        // to hold before the next key, which is sent to that same map.
        ASSERT_EQ (editor().getMidiMapOverlay(), &map) << "the first Escape ends learning only";

        EXPECT_TRUE (map.keyPressed (escape));
        // The map goes away only once the queue has run, and from here on the editor is asked, not
        // the map.
        UiDriver::pumpPending();
        EXPECT_EQ (editor().getMidiMapOverlay(), nullptr);
    }

    // Two ways out while learning: the Done button, which takes effect through the queue, and
    // closing from the editor, which is checked at once without pumping.
    TEST_F (MapOverlayFixture, DoneAndDeletionEndLearning)
    {
        auto& p = processor();
        auto& map = openMap();
        p.startLearning ("param:cutoff", "cutoff");
        map.getDoneButton().triggerClick();
        UiDriver::pumpPending();
        EXPECT_EQ (editor().getMidiMapOverlay(), nullptr);
        EXPECT_FALSE (p.getMidiMappings().isLearning());

        openMap();
        p.startLearning ("param:cutoff", "cutoff");
        editor().closeMidiMapOverlay();
        EXPECT_FALSE (p.getMidiMappings().isLearning()) << "learning ends with the map";
    }

    TEST_F (MapOverlayFixture, ClearAllAsksOnlyWhenThereIsSomethingToClear)
    {
        auto& p = processor();
        auto& map = openMap();
        map.getClearAllButton().triggerClick();
        UiDriver::pumpPending();
        EXPECT_EQ (dialog(), nullptr) << "an empty list asks nothing";

        p.setMappings ({ mappingOf (0, 74, "param:cutoff") }, false);
        const auto counted = p.mappingChangeCounter();
        map.getClearAllButton().triggerClick();
        UiDriver::pumpPending();
        auto* question = dialog();
        ASSERT_NE (question, nullptr);
        EXPECT_EQ (question->getTitle(), "Clear the MIDI map?");
        EXPECT_EQ (question->getMessage(), "Every mapping goes. Export first to keep a copy.");
        EXPECT_EQ (question->getButtonTexts(), juce::StringArray ({ "Clear all", "Cancel" }));
        answer (*question, 1);
        // Cancel is button 1 and leaves the mapping where it is.
        EXPECT_EQ (p.getMappings().size(), 1u);

        map.getClearAllButton().triggerClick();
        UiDriver::pumpPending();
        answer (*dialog(), 0);
        EXPECT_TRUE (p.getMappings().empty());
        // One more than before both questions, so Cancel counted nothing and clearing counted
        // once.
        EXPECT_EQ (p.mappingChangeCounter(), counted + 1);
    }

    TEST_F (MapOverlayFixture, AChangeOfTheMarksRepaintsTheMapAndATickWhileLearningTheBlinkingMark)
    {
        auto& map = openMap();
        auto& repaints = RepaintCounter::attachTo (map);
        UiDriver::pumpPending();
        // Throws away the repaints from opening the map, so that the counts below belong to the
        // step just before them.
        repaints.take();

        processor().startLearning ("param:cutoff", "cutoff");
        UiDriver::pumpPending();
        // At least one, since the number of repaints for one change is not what matters.
        EXPECT_GE (repaints.take(), 1) << "a learnt mapping or a moved learn target shows at once";
        // Starting to learn repaints but does not change the blink's phase; the first tick does.
        EXPECT_FALSE (map.isBlinking());
        map.timerCallback();
        EXPECT_TRUE (map.isBlinking());
        EXPECT_GE (repaints.take(), 1);
        EXPECT_EQ (map.getTimerInterval(), MidiMapOverlay::tickMs);
    }

    // The line is put together from the controller input, other inputs that mappings name, and the
    // last controller with its age. The clock is set by hand, so each age is exact.
    TEST_F (MapOverlayFixture, StatusLineNamesTheInputsAndAgesTheLastControllerOnTheClock)
    {
        ports.plugInput ("Pads", "pads-id");
        ports.plugInput ("Knobs", "knobs-id");
        auto& p = processor();
        auto& map = openMap();
        const auto none = juce::String ("Controller input: none (midi > Controller / remote > port); CCs from the Audio/MIDI Settings inputs "
                                        "still count.");
        EXPECT_EQ (map.statusText(), none + "   No CC received yet.");

        ASSERT_TRUE (p.openControllerInput ({ "Pads", "pads-id" }, false));
        // A mapping on the controller input itself is not listed again; another input is.
        p.setMappings ({ mappingOf (0, 1, "param:cutoff", "pads-id", "Pads"), mappingOf (0, 2, "param:resonance", "gone-id", "Gone") },
                       false);
        const auto fixed = juce::String ("Controller input: Pads (connected).  Also: Gone (NOT connected).");
        // "Pads" is named once although a mapping names it too, and "Gone" is listed with a note
        // that it is not connected.
        EXPECT_EQ (map.statusText(), fixed + "   No CC received yet.");

        processorClock.set (50000.0);
        ASSERT_TRUE (ports.feed ("pads-id", juce::MidiMessage::controllerEvent (3, 74, 99)));
        p.pumpTick();
        const auto last = fixed + "   Last CC: Pads, channel 3, CC 74 = 99";

        // Ages are whole seconds rounded down, with "now" for anything under 2000 ms: 1999 is
        // still now, 2999 gives 2, and 61500 gives 61, since there is no step up to minutes.
        const struct
        {
            double atMs;
            const char* age;
        } ages[] = { { 0, " (now)" }, { 1999, " (now)" }, { 2000, " (2 s ago)" }, { 2999, " (2 s ago)" }, { 3000, " (3 s ago)" }, { 61500, " (61 s ago)" } };
        for (const auto& a : ages)
        {
            processorClock.set (50000.0 + a.atMs);
            map.timerCallback();
            EXPECT_EQ (map.getStatusLabel().getText(), last + a.age) << a.atMs;
        }

        // A machine up for more than 2^32 ms (about 49.7 days) ages the controller as any other.
        const auto longUp = 4294967296.0 + 50000.0;
        processorClock.set (longUp);
        // The value is 98 and no longer 99, so the text shows that this controller, and not the
        // earlier one, is being aged.
        ASSERT_TRUE (ports.feed ("pads-id", juce::MidiMessage::controllerEvent (3, 74, 98)));
        p.pumpTick();
        for (const auto& a : ages)
        {
            processorClock.set (longUp + a.atMs);
            map.timerCallback();
            EXPECT_EQ (map.getStatusLabel().getText(), fixed + "   Last CC: Pads, channel 3, CC 74 = 98" + a.age) << "long up, " << a.atMs;
        }

        // A controller refused by learning because its input plays notes says why.
        p.startLearning ("param:cutoff", "cutoff");
        processorClock.set (200000.0);
        // The note has to come before the controller: it is what marks the input as one that plays
        // notes.
        ASSERT_TRUE (ports.feed ("pads-id", juce::MidiMessage::noteOn (3, 60, 0.5f)));
        ASSERT_TRUE (ports.feed ("pads-id", juce::MidiMessage::controllerEvent (3, 75, 10)));
        p.pumpTick();
        // The refused controller is still shown as the last one received, with the reason added
        // after its age.
        EXPECT_EQ (map.statusText(), fixed + "   Last CC: Pads, channel 3, CC 75 = 10 (now) - not learned: that input is playing notes (Options menu)");

        // An input kept from a saved session that is not there now.
        MappingSetup saved;
        saved.controllerPortId = "ghost-id";
        saved.controllerPortName = "Ghost";
        p.applyMappingSetup (saved);
        // The expected text goes straight from the input to the last controller, so the "Also"
        // part for "Gone" has to be gone after the saved setup is applied. The rest of the line is
        // left open.
        EXPECT_TRUE (map.statusText().startsWith ("Controller input: Ghost (NOT connected).   Last CC: ")) << map.statusText();
    }
}
