// The pattern editor panel on the real processor: its layout at the editor's sizes, the lamps of
// the standalone program and the plug-in, the panel edits, the refresh and the play column, the
// unit strip's hooks, the recording result and the picture.
#include "ui/support/RepaintCounter.h"
#include "ui/support/UiFixture.h"

#include "domain/NoteEdits.h"
#include "domain/OctaveRows.h"
#include "domain/PatternText.h"
#include "midimap/LearnTargets.h"
#include "processor/ProcessorTestAccess.h"
#include "ui/kit/PanelDialog.h"
#include "ui/kit/PanelHelpers.h"
#include "ui/librarian/ActionList.h"
#include "ui/pattern/PatternEditor.h"
#include "ui/ports/MidiPortsPanel.h"
#include "ui/sound/SoundPanelSupport.h"

#include <thread>

using namespace qarn::ui;
using qarn::domain::Pattern;
using qarn::domain::SlotEditState;

namespace
{
    Pattern notesAt (std::initializer_list<std::pair<int, int>> stepsAndPitches)
    {
        auto pattern = qarn::domain::makeEmptyPattern();
        for (const auto& [step, pitch] : stepsAndPitches)
            pattern = qarn::domain::placeNote (pattern, step, pitch);
        return pattern;
    }

    using R = juce::Rectangle<int>;
}

class PatternEditorPanelTest : public qarn::test::UiFixture
{
protected:
    ~PatternEditorPanelTest() override
    {
        PanelDialog::closeAll (board);
    }

    /** The panel on the board at the size, its first refresh and broadcasts run. */
    PatternEditor& makePanel (int width, int height)
    {
        board.setSize (width, height);
        panel = std::make_unique<PatternEditor> (processor());
        panel->setBounds (board.getLocalBounds());
        board.addAndMakeVisible (*panel);
        qarn::test::UiDriver::pumpPending();
        return *panel;
    }

    void usePlugin()
    {
        processorInstance = qarn::test::makeProcessorAs (juce::AudioProcessor::wrapperType_VST3, processorClock, ports);
    }

    /** The current slot with the pattern and state, settled by the panel, its history emptied. */
    void start (const Pattern& pattern, const SlotEditState& state = {})
    {
        processor().applyEdit (pattern, state, "Set up");
        qarn::test::UiDriver::pumpPending();
        processor().currentHistory().clear();
    }

    qarn::test::Board board;
    std::unique_ptr<PatternEditor> panel;
};

TEST_F (PatternEditorPanelTest, LaysOutTheRollAtTheEditorsSizes)
{
    // The panel's sizes in the editor at 1100 x 824, 1120 x 904 and 2400 x 1800.
    const struct
    {
        int width, height;
        R roll;
        int laneHeight;
    } cases[] = {
        { 1076, 642, { 5, 186, 1066, 237 }, 16 },
        { 1096, 722, { 5, 186, 1086, 301 }, 20 },
        { 2376, 1618, { 5, 186, 2366, 985 }, 73 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.width) + "x" + juce::String (c.height));
        auto& p = makePanel (c.width, c.height);
        EXPECT_EQ (p.roll.getBounds(), c.roll);
        EXPECT_EQ (p.topHeight, 82);
        EXPECT_EQ (p.octaveGrid.getBounds(), R (5, 101, c.width - 10, 65));
        EXPECT_EQ (p.toolsPanel.getBounds(), R (0, c.height - 118, c.width, 118));

        const auto laneTop = c.roll.getBottom() + 5 + 13;
        EXPECT_EQ (p.accentLane.getBounds(), R (5, laneTop, c.width - 10, c.laneHeight));
        EXPECT_EQ (p.slideLane.getY(), laneTop + c.laneHeight);
        EXPECT_EQ (p.tieLane.getY(), laneTop + 2 * c.laneHeight);
        EXPECT_EQ (p.muteLane.getBounds(), R (5, laneTop + 3 * c.laneHeight, c.width - 10, c.laneHeight));
        // The lanes end 14 above the tools panel.
        EXPECT_EQ (p.muteLane.getBottom() + 5 + 14, p.toolsPanel.getY());

        ASSERT_EQ (p.frames.size(), 3u);
        EXPECT_EQ (p.frames[0], R (5, 99, c.width - 10, 69));
        EXPECT_EQ (p.frames[1], c.roll);
        EXPECT_EQ (p.frames[2], R (5, laneTop, c.width - 10, 4 * c.laneHeight));
    }
}

TEST_F (PatternEditorPanelTest, LaysOutTheTopBand)
{
    auto& p = makePanel (1096, 722);
    const auto lamps = juce::jmax (labelTextWidth ("triplet"), labelTextWidth ("clock out"), labelTextWidth ("midi out")) + 46;
    EXPECT_EQ (p.topSeparators, (std::vector<int> { 108, 266, 278 + lamps + 12 }));
    EXPECT_EQ (p.unitStrip.getBounds(), R (278 + lamps + 24, 0, 1096 - 278 - lamps - 24, 82));

    EXPECT_EQ (p.transportBar.getBounds(), R (0, 9, 254, 64));
    EXPECT_EQ (p.stepsSlider.getBounds(), R (120, 45, 134, 28));
    EXPECT_EQ (p.transportBar.recordKey.getBounds().translated (0, 9), R (0, 45, 30, 28)) << "in line with the steps control";
    EXPECT_EQ (p.transportBar.modeKey.getBounds().translated (0, 9), R (33, 45, 63, 28));
    EXPECT_EQ (p.transportBar.tempoSlider.getBounds(), R (120, 0, 80, 28));

    const std::pair<LampButton*, int> rows[] = { { &p.tripletButton, 3 }, { &p.clockOutButton, 30 }, { &p.midiOutButton, 57 } };
    for (const auto& [lamp, y] : rows)
    {
        EXPECT_EQ (lamp->getBounds(), R (278, y, labelTextWidth (lamp->getButtonText()) + 46, 22)) << lamp->getButtonText();
    }

    // The four keys for MIDI are never shown nor placed.
    for (auto* key : { &p.undoButton, &p.redoButton, &p.clearButton, &p.resetButton })
    {
        EXPECT_FALSE (key->isVisible());
        EXPECT_TRUE (key->getBounds().isEmpty());
        EXPECT_EQ (key->getParentComponent(), &p);
    }

    // Narrower than the lamp column needs: the lamp column is squeezed, the strip gets no width.
    p.setSize (300, 722);
    EXPECT_EQ (p.unitStrip.getWidth(), 0);
    EXPECT_EQ (p.topSeparators.size(), 3u);

    // Sizes down to nothing leave every view inside the panel and nothing negative.
    for (const auto& size : { R (0, 0, 0, 0), R (0, 0, 40, 30), R (0, 0, 1096, 90) })
    {
        p.setBounds (size);
        for (auto* child : p.getChildren())
            EXPECT_GE (child->getHeight(), 0) << child->getName();
        for (const auto& frame : p.frames)
            EXPECT_GE (frame.getHeight(), 0);
        if (! size.isEmpty())
            qarn::test::writeSnapshot (p, "pattern-editor-squeezed-" + juce::String (size.getWidth()) + "x" + juce::String (size.getHeight()));
    }
}

TEST_F (PatternEditorPanelTest, StepsControlUnderTheTransportBarTakesClicks)
{
    auto& p = makePanel (1096, 722);
    start (notesAt ({ { 0, 24 } }));
    qarn::test::OnDesktop window (board);

    // The steps control's "-" lies inside the transport bar's bounds, where the bar has no key.
    const auto minus = p.stepsSlider.getBounds().getTopLeft() + juce::Point<int> (84 + 12, 14);
    ASSERT_TRUE (p.transportBar.getBounds().contains (minus));
    driver.click (board, minus);
    qarn::test::UiDriver::pumpPending();
    EXPECT_EQ (processor().getEditedPattern().stepCount, 15);
    EXPECT_EQ (processor().undoText(), "Set step count to 15");

    // The record key above it still belongs to the bar.
    driver.click (board, p.transportBar.recordKey.getBounds().getCentre() + p.transportBar.getPosition());
    qarn::test::UiDriver::pumpPending();
    EXPECT_TRUE (processor().isRecording());
    processor().stopRecording();
}

TEST_F (PatternEditorPanelTest, ShowsClockOutStandaloneAndDawSyncInAPlugin)
{
    {
        auto& p = makePanel (1096, 722);
        EXPECT_TRUE (p.clockOutButton.isVisible());
        EXPECT_EQ (p.dawSyncButton.getParentComponent(), nullptr) << "built, never added";

        // The lamp follows a switch made elsewhere (the midi fly-out) on every 15th tick. The
        // ticks are counted from here: the panel's own timer may have ticked while it was built.
        p.stopTimer();
        p.clockTicks = 0;
        processor().setClockOut (true);
        for (int tick = 1; tick < 15; ++tick)
            p.timerCallback();
        EXPECT_FALSE (p.clockOutButton.getToggleState());
        p.timerCallback();
        EXPECT_TRUE (p.clockOutButton.getToggleState());

        // A click switches the processor.
        p.clockOutButton.triggerClick();
        qarn::test::UiDriver::pumpPending();
        EXPECT_FALSE (processor().isClockOutOn());

        // Its right-click and the midi out lamp's open the midi fly-out.
        for (auto* lamp : { &p.clockOutButton, &p.midiOutButton })
        {
            lamp->onRightClick();
            EXPECT_NE (dynamic_cast<qarn::device::MidiPortsPanel*> (p.unitStrip.flyout.content.get()), nullptr);
            p.unitStrip.closeFlyout();
        }
        panel.reset();
    }

    usePlugin();
    auto& p = makePanel (1096, 722);
    EXPECT_TRUE (p.dawSyncButton.isVisible());
    EXPECT_EQ (p.clockOutButton.getParentComponent(), nullptr);
    EXPECT_EQ (p.dawSyncButton.getY(), 30);
    for (int tick = 0; tick < 30; ++tick)
        p.timerCallback();
    EXPECT_EQ (p.clockTicks, 0) << "no re-sync in a plug-in";

    // daw sync is the "playPattern" parameter.
    p.dawSyncButton.triggerClick();
    qarn::test::UiDriver::pumpPending();
    EXPECT_LT (processor().getParameterTree().getRawParameterValue ("playPattern")->load(), 0.5f);
}

TEST_F (PatternEditorPanelTest, PanelEditsAreOneUndoStepEach)
{
    auto& p = makePanel (1096, 722);
    const auto pattern = notesAt ({ { 0, 24 }, { 9, 30 }, { 15, 33 } });
    SlotEditState state;
    state.locks.note = 0b11;
    state.locks.accent = 0b1;
    state.muteMask = 0b100;
    start (pattern, state);

    // Triplet: only the flag changes, and the lamp shows it.
    const struct
    {
        bool triplet;
        const char* description;
    } flips[] = { { true, "Triplet on" }, { false, "Triplet off" } };
    for (const auto& flip : flips)
    {
        p.tripletButton.triggerClick();
        qarn::test::UiDriver::pumpPending();
        EXPECT_EQ (processor().getEditedPattern().triplet, flip.triplet);
        EXPECT_EQ (processor().getEditedPattern().stepCount, 16);
        EXPECT_EQ (processor().undoText(), flip.description);
        EXPECT_EQ (p.tripletButton.getToggleState(), flip.triplet);
    }
    processor().currentHistory().clear();

    // Steps 16 -> 9 -> 16: two steps, and steps 10-16 keep their notes in between.
    p.stepsSlider.setValue (9, juce::sendNotificationSync);
    EXPECT_EQ (processor().getEditedPattern().stepCount, 9);
    EXPECT_EQ (processor().undoText(), "Set step count to 9");
    EXPECT_EQ (processor().getEditedPattern().entries, pattern.entries);
    p.stepsSlider.setValue (16, juce::sendNotificationSync);
    EXPECT_EQ (processor().undoText(), "Set step count to 16");
    EXPECT_TRUE (qarn::domain::samePattern (processor().getEditedPattern(), pattern));
    EXPECT_TRUE (processor().undo());
    EXPECT_TRUE (processor().undo());
    EXPECT_FALSE (processor().canUndo());
    qarn::test::UiDriver::pumpPending();
    EXPECT_EQ (p.stepsSlider.getValue(), 16.0) << "refresh sets the control";
    // The same count records nothing.
    p.applyStepCount();
    EXPECT_FALSE (processor().canUndo());

    // Clear keeps the bands, the step count and the triplet flag; the octaves variant unsets them.
    auto shorter = qarn::domain::withTriplet (qarn::domain::withStepCount (pattern, 12), true);
    const struct
    {
        void (PatternEditor::*action)();
        const char* description;
        bool bandsUnset;
    } clears[] = { { &PatternEditor::clearPattern, "Clear", false }, { &PatternEditor::clearPatternAndOctaves, "Clear, octaves too", true } };
    for (const auto& c : clears)
    {
        SCOPED_TRACE (c.description);
        start (shorter, state);
        processor().setSlotScaleUnset (processor().getCurrentSlot(), true);
        const auto bands = processor().getSlotEditState().octaveBands;
        (p.*c.action)();
        const auto after = processor().getEditedPattern();
        for (const auto& step : qarn::domain::unpackSteps (after))
            EXPECT_EQ (step.state, qarn::domain::StepState::rest);
        EXPECT_EQ (after.stepCount, 12);
        EXPECT_TRUE (after.triplet);
        const auto slotState = processor().getSlotEditState();
        EXPECT_EQ (slotState.locks, qarn::domain::StepLocks {});
        EXPECT_EQ (slotState.muteMask, 0u);
        EXPECT_EQ (slotState.octaveBands, c.bandsUnset ? SlotEditState {}.octaveBands : bands);
        EXPECT_FALSE (processor().isSlotScaleUnset (processor().getCurrentSlot()));
        EXPECT_EQ (processor().undoText(), c.description);
        EXPECT_TRUE (processor().undo());
        EXPECT_FALSE (processor().canUndo()) << "one step";
    }

    // Fold to scale flips the tool setting and the roll shows it after the refresh.
    const auto folded = processor().getToolSettings().foldScale;
    p.roll.getFoldButton().triggerClick();
    qarn::test::UiDriver::pumpPending();
    EXPECT_NE (processor().getToolSettings().foldScale, folded);
    EXPECT_EQ (p.roll.isFolded(), ! folded);
}

TEST_F (PatternEditorPanelTest, RefreshCopiesTheSlotIntoEveryViewOnce)
{
    auto& p = makePanel (1096, 722);
    const auto pattern = notesAt ({ { 0, 24 }, { 4, 40 } });
    SlotEditState state;
    state.locks.slide = 0b10;
    state.muteMask = 0b1000;
    processor().applyEdit (pattern, state, "Set up");
    qarn::test::UiDriver::pumpPending();

    const auto slot = processor().getCurrentSlot();
    EXPECT_TRUE (qarn::domain::samePattern (p.roll.getPattern(), pattern));
    EXPECT_TRUE (qarn::domain::samePattern (p.octaveGrid.getPattern(), pattern));
    for (auto* lane : { &p.accentLane, &p.slideLane, &p.tieLane })
    {
        EXPECT_TRUE (qarn::domain::samePattern (lane->getPattern(), pattern));
        EXPECT_EQ (lane->getLocks(), state.locks);
    }
    EXPECT_EQ (p.muteLane.getMuteMask(), 0b1000u);
    EXPECT_EQ (p.roll.getMuteMask(), 0b1000u);
    EXPECT_EQ (p.roll.getLocks(), state.locks);

    // The rows of the note spans were written into the slot, with no undo step of their own.
    const auto root = processor().getToolSettings().scaleRoot;
    const auto bands = processor().getOctaveBands (slot);
    EXPECT_EQ (bands, qarn::domain::fixNoteRows (pattern, SlotEditState {}.octaveBands, root));
    EXPECT_NE (bands, SlotEditState {}.octaveBands);
    EXPECT_EQ (p.octaveGrid.getOctaveBands(), bands);
    EXPECT_EQ (p.roll.getOctaveBands(), bands);
    EXPECT_EQ (processor().undoText(), "Set up");

    // The unshown undo and redo keys follow the history.
    EXPECT_TRUE (p.undoButton.isEnabled());
    EXPECT_FALSE (p.redoButton.isEnabled());
    p.undoButton.triggerClick();
    qarn::test::UiDriver::pumpPending();
    EXPECT_TRUE (p.redoButton.isEnabled());
    p.redoButton.triggerClick();
    qarn::test::UiDriver::pumpPending();
    EXPECT_TRUE (qarn::domain::samePattern (processor().getEditedPattern(), pattern));

    // A second refresh changes nothing: no repaint, no write, no broadcast.
    struct Counter : juce::ChangeListener
    {
        void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
        int count = 0;
    } broadcasts;
    processor().addChangeListener (&broadcasts);
    auto& repaints = qarn::test::RepaintCounter::attachTo (p);
    p.refresh();
    repaints.take();
    const auto before = processor().getSlotEditState();
    p.refresh();
    qarn::test::UiDriver::pumpPending();
    EXPECT_EQ (repaints.take(), 0);
    EXPECT_EQ (broadcasts.count, 0);
    EXPECT_EQ (processor().getSlotEditState(), before);
    processor().removeChangeListener (&broadcasts);
}

TEST_F (PatternEditorPanelTest, RefreshWritesRowsOnlyForSpansThatStartWithANote)
{
    auto& p = makePanel (1096, 722);
    auto tools = processor().getToolSettings();
    tools.scaleRoot = 0;
    processor().setToolSettings (tools);

    // Step 0 is a tie that continues no earlier note; steps 4-5 a note of C3 held by a tie.
    auto steps = qarn::domain::unpackSteps (notesAt ({ { 4, 36 } }));
    steps[0].state = qarn::domain::StepState::tie;
    steps[5].state = qarn::domain::StepState::tie;
    const auto pattern = qarn::domain::packSteps (qarn::domain::makeEmptyPattern(), steps);
    SlotEditState stored;
    stored.octaveBands[0] = 1;
    stored.octaveBands[4] = 0;
    stored.octaveBands[5] = 0;
    processor().applyEdit (pattern, stored, "Set up");
    qarn::test::UiDriver::pumpPending();

    const auto bands = processor().getOctaveBands (processor().getCurrentSlot());
    EXPECT_EQ (bands[0], 1) << "a span that starts with a tie keeps its band";
    EXPECT_EQ (bands[4], 3) << "C3 lies in row 3";
    EXPECT_EQ (bands[5], 3) << "the whole span takes the row";
    EXPECT_EQ (bands[1], qarn::domain::unsetOctaveBand);
    EXPECT_EQ (p.octaveGrid.getOctaveBands(), bands);
}

TEST_F (PatternEditorPanelTest, PlayColumnFollowsThePlayPositionOrTheNextRecordedStep)
{
    auto& p = makePanel (1096, 722);
    const auto columns = [&p]
    {
        return std::vector<int> { p.roll.getPlayStep(), p.octaveGrid.getPlayStep(), p.accentLane.getPlayStep(), p.slideLane.getPlayStep(),
                                  p.tieLane.getPlayStep(), p.muteLane.getPlayStep() };
    };
    const auto all = [] (int step)
    { return std::vector<int> (6, step); };

    const struct
    {
        double position;
        bool stepRecording;
        int stepRecordPosition;
        int column;
    } cases[] = {
        { 5.3, false, 0, 5 },   // the sixth column
        { 0.0, false, 0, 0 },
        { 15.99, false, 0, 15 },
        { -1.0, false, 7, -1 },   // stopped without recording: none
        { -1.0, true, 7, 7 },     // stopped while step recording: the step the next note takes
        { 3.5, true, 7, 3 },      // playing: the play position wins
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.position);
        if (c.stepRecording)
        {
            processor().setRecordMode (qarn::RecordMode::step);
            processor().startRecording();
            for (int note = 0; note < c.stepRecordPosition; ++note)   // each played note moves on a step
                ProcessorTestAccess::postAndApplyUiEvent (processor(), { qarn::UiEvent::noteOn, 1, 0, 0.0, 40, 90 });
        }
        ProcessorTestAccess::setPlayPosition (processor(), c.position);
        p.timerCallback();
        EXPECT_EQ (columns(), all (c.column));
        EXPECT_EQ (p.getTimerInterval(), c.column >= 0 ? PatternEditor::playingTickMs : PatternEditor::restingTickMs)
            << "the tick runs fast only while a column moves";
        processor().stopRecording();
    }

    // Overdub recording while stopped highlights nothing.
    processor().setRecordMode (qarn::RecordMode::overdub);
    processor().startRecording();
    ProcessorTestAccess::setPlayPosition (processor(), -1.0);
    p.timerCallback();
    EXPECT_EQ (columns(), all (-1));
    processor().stopRecording();
}

TEST_F (PatternEditorPanelTest, UnitStripRowsRunTheirActions)
{
    auto& p = makePanel (1096, 722);
    int mapRequests = 0;

    // Clicks the key of the open fly-out's row named name; its action runs from a posted message.
    const auto clickRow = [&p] (const juce::String& name)
    {
        auto* list = dynamic_cast<ActionList*> (p.unitStrip.flyout.content.get());
        ASSERT_NE (list, nullptr);
        for (std::size_t i = 0; i < list->getRows().size(); ++i)
            if (auto* key = list->getKey (i); key != nullptr && key->getButtonText() == name)
            {
                key->onClick();
                qarn::test::UiDriver::pumpPending();
                return;
            }
        FAIL() << "no row " << name;
    };
    const auto clickMidiMap = [&p]
    {
        auto* portsPanel = dynamic_cast<qarn::device::MidiPortsPanel*> (p.unitStrip.flyout.content.get());
        ASSERT_NE (portsPanel, nullptr);
        portsPanel->getMidiMapButton().onClick();
        qarn::test::UiDriver::pumpPending();
    };

    // Without a handler the MIDI map row does nothing.
    p.unitStrip.showFlyout (2);
    clickMidiMap();
    p.onShowMidiMap = [&mapRequests]
    { ++mapRequests; };
    p.unitStrip.showFlyout (2);
    clickMidiMap();
    EXPECT_EQ (mapRequests, 1);

    // The pattern fly-out's "open..." shows the open chooser where the choosers start.
    p.unitStrip.showFlyout (1);
    clickRow ("open...");
    ASSERT_EQ (choosers.asked.size(), 1u);
    EXPECT_EQ (choosers.asked[0].request.title, "Open a pattern (.vntr, .syx, SynthTribe .seq or TB-03 .PRM)");
    choosers.answer ({});

    // "save .syx..." offers a save chooser.
    p.unitStrip.showFlyout (1);
    clickRow ("save .syx...");
    ASSERT_EQ (choosers.asked.size(), 2u);
    EXPECT_TRUE (choosers.asked[1].request.patterns.contains ("syx"));
    choosers.answer ({});

    // The bank fly-out's rows and every row of the pattern fly-out have a hook set.
    for (auto* hook : { &p.unitStrip.onOpen, &p.unitStrip.onSaveSyx, &p.unitStrip.onSaveSeq, &p.unitStrip.onSaveVntr,
                        &p.unitStrip.onImportMidi, &p.unitStrip.onExportMidi, &p.unitStrip.onExportAllMidi, &p.unitStrip.onOpenFromTb03,
                        &p.unitStrip.onSaveToTb03, &p.unitStrip.onSavePrm, &p.unitStrip.onSaveMemory, &p.unitStrip.onReadAllTb03,
                        &p.unitStrip.onSendAllTb03, &p.unitStrip.onMidiMap })
        EXPECT_NE (*hook, nullptr);

    // A row clicked just before the panel goes does nothing.
    p.unitStrip.showFlyout (2);
    dynamic_cast<qarn::device::MidiPortsPanel&> (*p.unitStrip.flyout.content).getMidiMapButton().onClick();
    panel.reset();
    qarn::test::UiDriver::pumpPending();
    EXPECT_EQ (mapRequests, 1);
}

TEST_F (PatternEditorPanelTest, UnitStripShowsTheCurrentSlot)
{
    auto& p = makePanel (1096, 722);
    processor().selectSlot (19);
    qarn::test::UiDriver::pumpPending();
    EXPECT_TRUE (p.unitStrip.td3PatternKey.getTooltip().startsWith ("Send slot 2-A4 "));
    processor().selectSlot (63);
    qarn::test::UiDriver::pumpPending();
    EXPECT_TRUE (p.unitStrip.td3PatternKey.getTooltip().startsWith ("Send slot 4-B8 "));
}

TEST_F (PatternEditorPanelTest, APassRecordingEndsInItsResultDialog)
{
    auto& p = makePanel (1096, 722);
    const struct
    {
        std::vector<Pattern> patterns;
        const char* title;
        juce::StringArray buttons;
    } cases[] = {
        { {}, "Nothing recorded", { "OK" } },
        { { qarn::domain::makeEmptyPattern() }, "Recorded 1 pattern", { "Write to slots...", "Save as files...", "Discard" } },
        { { notesAt ({ { 0, 24 } }) }, "Recorded 1 pattern", { "Write to slots...", "Save as files...", "Discard" } },
        { { notesAt ({ { 0, 24 } }), qarn::domain::makeEmptyPattern() }, "Recorded 2 patterns", { "Write to slots...", "Save as files...", "Discard" } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.title);
        p.fileActions.showRecordingResult (c.patterns);
        auto* shown = qarn::test::newestDialogOn (board);
        ASSERT_NE (shown, nullptr);
        EXPECT_EQ (shown->getTitle(), c.title);
        EXPECT_EQ (shown->getButtonTexts(), c.buttons);
        PanelDialog::closeAll (board);
    }

    // The record key's stop of a pass recording hands its (here empty) list to the panel.
    processor().setRecordMode (qarn::RecordMode::passes);
    p.transportBar.recordKey.triggerClick();
    qarn::test::UiDriver::pumpPending();
    p.transportBar.recordKey.triggerClick();
    qarn::test::UiDriver::pumpPending();
    auto* shown = qarn::test::newestDialogOn (board);
    ASSERT_NE (shown, nullptr);
    EXPECT_EQ (shown->getTitle(), "Nothing recorded");
}

TEST_F (PatternEditorPanelTest, MarksItsLearnTargets)
{
    auto& p = makePanel (1096, 722);
    const struct
    {
        juce::Component* control;
        const char* target;
        const char* name;
    } cases[] = {
        { &p.undoButton, "ui:pattern.undo", "undo" },
        { &p.redoButton, "ui:pattern.redo", "redo" },
        { &p.clearButton, "ui:pattern.clear", "clear" },
        { &p.resetButton, "ui:pattern.reset", "reset" },
        { &p.tripletButton, "ui:pattern.triplet", "triplet" },
        { &p.stepsSlider, "ui:pattern.steps", "steps" },
        { &p.dawSyncButton, "param:playPattern", "daw sync" },
        { &p.midiOutButton, "param:midiOut", "midi out" },
        { &p.roll.getFoldButton(), "ui:roll.fold", "fold to scale (F)" },
        { &p.accentLane.getDice(), "ui:tools.reroll.accents", "randomize accents" },
        { &p.slideLane.getDice(), "ui:tools.reroll.slides", "randomize slides" },
        { &p.tieLane.getDice(), "ui:tools.reroll.ties", "randomize ties" },
        { &p.accentLane.getResetKey(), "ui:lanes.reset.accents", "reset accents" },
        { &p.slideLane.getResetKey(), "ui:lanes.reset.slides", "reset slides" },
        { &p.tieLane.getResetKey(), "ui:lanes.reset.ties", "reset ties" },
        { &p.transportBar.playKey, "ui:transport.play", "play" },
        { &p.transportBar.tempoSlider, "param:tempo", "tempo" },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (c.control->getProperties()[qarn::ui::midi::midiTargetProperty()].toString(), c.target);
        EXPECT_EQ (c.control->getProperties()[qarn::ui::midi::midiNameProperty()].toString(), c.name) << c.target;
    }

    // The lanes' dice reroll their lane through the tools panel, and hold its amount box.
    EXPECT_EQ (p.accentLane.getAmountBox(), &p.toolsPanel.accentsBox);
    EXPECT_EQ (p.slideLane.getAmountBox(), &p.toolsPanel.slidesBox);
    EXPECT_EQ (p.tieLane.getAmountBox(), &p.toolsPanel.tiesBox);
}

TEST_F (PatternEditorPanelTest, PaintsThePanelTheFramesAndTheDivider)
{
    auto& p = makePanel (1096, 722);
    auto image = qarn::test::writeSnapshot (board, "pattern-editor-1096x722");

    // Panel colour in the top band and between the blocks; the frames' dark wells; the divider
    // at the roll's x + 72 is darker than the grid beside it.
    EXPECT_TRUE (qarn::test::pixelNear (image, 110 + 4, 5, PanelPalette::panel));
    EXPECT_TRUE (qarn::test::pixelNear (image, 540, 92, PanelPalette::panel, 12));
    EXPECT_TRUE (qarn::test::pixelNear (image, p.frames[1].getX() - 3, p.frames[1].getCentreY(), PanelPalette::well, 12));
    EXPECT_TRUE (qarn::test::pixelNear (image, 108, 40, PanelPalette::grooveDark, 8));
    EXPECT_TRUE (qarn::test::pixelNear (image, 109, 40, PanelPalette::grooveLight, 8));
    const auto dividerX = p.roll.getX() + 72;
    EXPECT_LT (qarn::test::darkestIn (image, { dividerX - 1, p.frames[2].getCentreY(), 1, 1 }).getBrightness(),
               qarn::test::darkestIn (image, { dividerX - 4, p.frames[2].getCentreY(), 1, 1 }).getBrightness() + 0.001f);

    // A dark panel colour from the parent fills the panel.
    board.getProperties().set ("qarnPanelColour", static_cast<juce::int64> (PanelPalette::hardwareBlack.getARGB()));
    board.fill = PanelPalette::hardwareBlack;
    image = qarn::test::writeSnapshot (board, "pattern-editor-1096x722-dark");
    EXPECT_TRUE (qarn::test::pixelNear (image, 110 + 4, 5, PanelPalette::hardwareBlack));

    for (const auto& size : { std::pair { 1076, 642 }, std::pair { 2376, 1618 } })
    {
        makePanel (size.first, size.second);
        qarn::test::writeSnapshot (board, "pattern-editor-" + juce::String (size.first) + "x" + juce::String (size.second));
    }
}

// The views read the play position and the recording state while the audio thread writes them;
// under the thread sanitizer a shared value that is not atomic shows up here as a race.
TEST_F (PatternEditorPanelTest, TicksWhileTheAudioThreadPlays)
{
    auto& p = makePanel (1096, 722);
    start (notesAt ({ { 0, 24 }, { 3, 27 }, { 6, 31 } }));
    processor().prepareToPlay (48000.0, 256);
    processor().setPatternPlayState (qarn::PatternPlayState::playing);
    processor().setRecordMode (qarn::RecordMode::passes);
    processor().startRecording();

    std::atomic<bool> done { false };
    std::thread audio ([this, &done]
                       {
                           juce::AudioBuffer<float> buffer (2, 256);
                           juce::MidiBuffer midi;
                           for (int block = 0; block < 400; ++block)
                           {
                               buffer.clear();
                               midi.clear();
                               processor().processBlock (buffer, midi);
                           }
                           done = true; });
    int ticks = 0;
    while (! done.load() || ticks < 10)
    {
        p.timerCallback();
        p.transportBar.timerCallback();
        ++ticks;
    }
    audio.join();

    // The ticks above may all have run before the audio thread's first block; one tick after
    // the last block shows where the pattern stands.
    p.timerCallback();
    processor().stopRecording();
    processor().releaseResources();
    EXPECT_GE (p.roll.getPlayStep(), 0) << "400 blocks at 120 BPM reach past the first step";
}
