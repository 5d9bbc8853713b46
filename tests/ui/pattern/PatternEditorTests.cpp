// The pattern editor panel's slot commands on the real processor: counting locks and mutes,
// unlocking and resetting one part of the current slot, resetting the whole pattern, and
// unlocking all 64 slots; each a single undo step, or none when nothing changes.
#include "ui/support/UiFixture.h"

#include "domain/NoteEdits.h"
#include "ui/pattern/PatternEditor.h"
#include "ui/sound/SoundPanelSupport.h"

using namespace qarn::ui;
using qarn::domain::LockCounts;
using qarn::domain::Pattern;
using qarn::domain::ResetPart;
using qarn::domain::SlotEditState;
using qarn::domain::StepLocks;
using qarn::domain::UnlockPart;

namespace
{
    /** Step 0 locked in all five planes, step 1 in note and tie only, step 2 in slide only; step 7 muted. */
    SlotEditState lockedState()
    {
        // Bit n of each mask stands for step n, so 0b101 is steps 0 and 2. The AND of the five
        // lock masks is 0b001, which leaves step 0 as the one wholly locked step.
        SlotEditState state;
        state.locks.note = 0b011;
        state.locks.tie = 0b011;
        state.locks.accent = 0b001;
        state.locks.slide = 0b101;
        state.locks.octave = 0b001;
        state.muteMask = 1u << 7;
        // Step 3 is a rest in the patterns used with this state, so the refresh leaves this band
        // alone, and a command that wrongly touched the bands would show.
        state.octaveBands[3] = 1;
        return state;
    }

    Pattern notesAt (std::initializer_list<std::pair<int, int>> stepsAndPitches)
    {
        // Each placeNote returns a new pattern that the next call builds on, so the pairs are
        // applied in list order.
        auto pattern = qarn::domain::makeEmptyPattern();
        for (const auto& [step, pitch] : stepsAndPitches)
            pattern = qarn::domain::placeNote (pattern, step, pitch);
        return pattern;
    }
}

// The tests call the slot commands on the panel directly and read the outcome back from the
// processor: its edited pattern, its slot state and its undo history.
class PatternEditorTest : public qarn::test::UiFixture
{
protected:
    PatternEditorTest()
    {
        board.setSize (600, 300);
        panel.setBounds (board.getLocalBounds());
        board.addAndMakeVisible (panel);
    }

    ~PatternEditorTest() override
    {
        // This body runs before the members are destroyed, so dialogs still open on the board
        // close while both board and panel exist.
        PanelDialog::closeAll (board);
    }

    /** The current slot with the pattern and state, its history emptied, once the panel's
        refresh has written the rows of the note spans into the bands. */
    void start (const Pattern& pattern, const SlotEditState& state)
    {
        processor().applyEdit (pattern, state, "Set up");
        qarn::test::UiDriver::pumpPending();
        // With the history empty here, a single undo followed by canUndo() being false proves that
        // a command recorded exactly one step.
        processor().currentHistory().clear();
        // Taken after the pump, because the refresh may have changed the bands by then; a copy of
        // the parameter would not match what undo brings back. The parameter hides the method of
        // the same name, hence this->.
        settled = this->state();
    }

    SlotEditState state() { return processor().getSlotEditState(); }

    // Declared before the panel, so the panel is destroyed first and the board outlives its child.
    qarn::test::Board board;
    PatternEditor panel { processor() };
    SlotEditState settled;   // the slot's state after start
};

TEST_F (PatternEditorTest, CountsAndUnlocksEachPartAsOneUndoStep)
{
    const auto pattern = notesAt ({ { 0, 24 }, { 5, 30 } });
    start (pattern, lockedState());
    // The counts agree with the masks: notes 0b011 gives 2, octaves and accents 0b001 give 1 each,
    // slides 0b101 and ties 0b011 give 2 each, then one whole step and one mute.
    EXPECT_EQ (panel.countLocksAndMutes(), (LockCounts { 2, 1, 1, 2, 2, 1, 1 }));

    const struct
    {
        UnlockPart part;
        const char* description;
        // The masks are listed as note, accent, slide, tie, octave, which differs from the order
        // of the cases: unlocking octaves zeroes the fifth value, unlocking accents the second.
        StepLocks locks;
        std::uint32_t mutes;
    } cases[] = {
        { UnlockPart::notes, "Unlock notes", { 0b000, 0b001, 0b101, 0b011, 0b001 }, 1u << 7 },
        { UnlockPart::octaves, "Unlock octaves", { 0b011, 0b001, 0b101, 0b011, 0b000 }, 1u << 7 },
        { UnlockPart::accents, "Unlock accents", { 0b011, 0b000, 0b101, 0b011, 0b001 }, 1u << 7 },
        { UnlockPart::slides, "Unlock slides", { 0b011, 0b001, 0b000, 0b011, 0b001 }, 1u << 7 },
        { UnlockPart::ties, "Unlock ties", { 0b011, 0b001, 0b101, 0b000, 0b001 }, 1u << 7 },
        // Only step 0 is locked in all five; step 1's two locks and step 2's one stay.
        { UnlockPart::wholeSteps, "Unlock whole steps", { 0b010, 0b000, 0b100, 0b010, 0b000 }, 1u << 7 },
        { UnlockPart::mutes, "Unmute all steps", lockedState().locks, 0 },
        { UnlockPart::everything, "Unlock and unmute everything", {}, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        // Every case sets the slot up afresh, so no case depends on what the one before it cleared
        // or undid.
        start (pattern, lockedState());
        panel.unlockInSlot (c.part);
        EXPECT_EQ (state().locks, c.locks);
        EXPECT_EQ (state().muteMask, c.mutes);
        EXPECT_EQ (state().octaveBands, settled.octaveBands) << "the octave bands stay";
        EXPECT_EQ (processor().getEditedPattern().entries, pattern.entries);
        EXPECT_EQ (processor().undoText(), c.description);
        EXPECT_TRUE (processor().undo());
        EXPECT_EQ (state(), settled);
        EXPECT_FALSE (processor().canUndo()) << "one step";
    }

    // Other parts, and parts with nothing to clear, record nothing.
    start (pattern, lockedState());
    for (const auto part : { -1, 8, 99 })
        panel.unlockInSlot (static_cast<UnlockPart> (part));
    start (pattern, {});
    EXPECT_EQ (panel.countLocksAndMutes(), LockCounts {});
    // The numbers 0 to 7 cover the eight parts of the table. The slot has no locks or mutes now,
    // so neither these calls nor unlockAllSlots, called here without its question, may add to the
    // history.
    for (int part = 0; part < 8; ++part)
        panel.unlockInSlot (static_cast<UnlockPart> (part));
    panel.unlockAllSlots();
    EXPECT_FALSE (processor().canUndo());
}

TEST_F (PatternEditorTest, ResetsOnePartOfTheSlot)
{
    auto pattern = notesAt ({ { 0, 24 }, { 2, 26 }, { 4, 28 } });
    pattern = qarn::domain::setAccent (qarn::domain::setAccent (pattern, 0, true), 2, true);
    pattern = qarn::domain::setSlide (pattern, 2, true);
    // Step 5 holds on the note of step 4, which gives the ties reset something to release.
    pattern = qarn::domain::setTie (pattern, 5, true);
    SlotEditState locked;
    locked.locks.accent = 0b001;   // step 0's accent stays through the lane's reset
    // Step 2's note is locked to show that the notes reset, unlike the accents reset, does not
    // spare locked steps.
    locked.locks.note = 0b100;
    locked.muteMask = 0b10;

    // Unpacks the processor's pattern anew on each call, so every check sees the result of the
    // latest command.
    const auto steps = [this]
    { return qarn::domain::unpackSteps (processor().getEditedPattern()); };

    start (pattern, locked);
    panel.resetInSlot (ResetPart::notes);
    for (const auto& step : steps())
        EXPECT_EQ (step.state, qarn::domain::StepState::rest);
    EXPECT_EQ (state(), settled) << "locked notes go too; their locks stay";
    EXPECT_EQ (processor().undoText(), "Reset notes");

    start (pattern, locked);
    panel.resetInSlot (ResetPart::accents);
    EXPECT_NE (steps()[0].accent, 0) << "locked";
    EXPECT_EQ (steps()[2].accent, 0);
    EXPECT_EQ (processor().undoText(), "Reset accents");

    start (pattern, locked);
    panel.resetInSlot (ResetPart::slides);
    EXPECT_EQ (steps()[2].slide, 0);
    EXPECT_EQ (processor().undoText(), "Reset slides");

    start (pattern, locked);
    panel.resetInSlot (ResetPart::ties);
    // A released tie becomes a note of its own, not a rest.
    EXPECT_EQ (steps()[5].state, qarn::domain::StepState::note);
    EXPECT_EQ (processor().undoText(), "Reset ties");

    start (pattern, locked);
    panel.resetInSlot (ResetPart::mutes);
    EXPECT_EQ (state().muteMask, 0u);
    EXPECT_EQ (processor().undoText(), "Unmute all steps");

    start (pattern, locked);
    panel.resetInSlot (ResetPart::locks);
    EXPECT_EQ (state().locks, StepLocks {});
    EXPECT_EQ (state().muteMask, 0b10u) << "the mutes stay";
    EXPECT_EQ (processor().undoText(), "Reset locks");

    // Both values differ from the defaults of 16 steps and no triplet, so one command has to
    // restore both. Shortening keeps the entries beyond step 12, which is why the full pattern can
    // serve for the comparison below.
    start (qarn::domain::withTriplet (qarn::domain::withStepCount (pattern, 12), true), locked);
    panel.resetInSlot (ResetPart::stepCountAndTriplet);
    EXPECT_EQ (processor().getEditedPattern().stepCount, 16);
    EXPECT_FALSE (processor().getEditedPattern().triplet);
    EXPECT_EQ (processor().getEditedPattern().entries, pattern.entries) << "steps keep their contents";
    EXPECT_EQ (processor().undoText(), "Reset step count and triplet");

    // Nothing to reset, or another part: no undo step.
    start (pattern, {});
    for (const auto part : { 4, 6, 7, 8, -1 })
        panel.resetInSlot (static_cast<ResetPart> (part));
    // Commands that clear step contents have nothing to do only when the pattern itself is empty;
    // an empty slot state is not enough.
    start (qarn::domain::makeEmptyPattern(), {});
    for (const auto part : { 0, 1, 2, 3 })
        panel.resetInSlot (static_cast<ResetPart> (part));
    EXPECT_FALSE (processor().canUndo());
}

TEST_F (PatternEditorTest, OctavesGoBackToTheHomeRowWithTheirNotes)
{
    // Root C: C3 (pitch 36) sits in row 3 and moves down to C2; a rest step only takes the row.
    auto tools = processor().getToolSettings();
    // With the root at C, a row is the pitch divided by 12: 36 and 43 both give row 3, and the
    // home row 2 spans 24 to 35.
    tools.scaleRoot = 0;
    processor().setToolSettings (tools);
    SlotEditState bands;
    // Puts the rests in row 3 as well, so that the reset has to move the band of every step, not
    // just those under notes.
    bands.octaveBands.fill (3);
    start (notesAt ({ { 0, 36 }, { 4, 43 } }), bands);

    panel.resetInSlot (ResetPart::octaves);
    const auto steps = qarn::domain::unpackSteps (processor().getEditedPattern());
    // The mask keeps the low seven bits, which hold the pitch. Both notes drop by one row of 12:
    // 36 becomes 24 and 43 becomes 31, so each keeps its place within the octave.
    EXPECT_EQ (steps[0].note & 0x7f, 24);
    EXPECT_EQ (steps[4].note & 0x7f, 31);
    for (const auto band : state().octaveBands)
        EXPECT_EQ (band, 2);
    EXPECT_EQ (processor().undoText(), "Octaves to the home row");
    EXPECT_TRUE (processor().undo());
    // The notes and bands moved in one edit, so the single undo also returns the pitch.
    EXPECT_EQ (qarn::domain::unpackSteps (processor().getEditedPattern())[0].note & 0x7f, 36);
}

TEST_F (PatternEditorTest, ResetPatternIsOneStepAndSettlesTheScale)
{
    auto pattern = qarn::domain::withTriplet (qarn::domain::withStepCount (notesAt ({ { 1, 20 }, { 9, 33 } }), 12), true);
    start (pattern, lockedState());
    const auto slot = processor().getCurrentSlot();
    // Raised after start, so it is still set when the reset runs. The flag is not part of the
    // history, so undo will not raise it again.
    processor().setSlotScaleUnset (slot, true);
    const auto before = processor().getEditedPattern();

    // Goes further than clearPattern, which keeps the bands and the step count: here the bands are
    // unset, and the length and triplet flag return to their defaults.
    panel.resetPattern();
    const auto after = processor().getEditedPattern();
    for (const auto& step : qarn::domain::unpackSteps (after))
        EXPECT_EQ (step.state, qarn::domain::StepState::rest);
    EXPECT_EQ (after.stepCount, 16);
    EXPECT_FALSE (after.triplet);
    EXPECT_EQ (state(), SlotEditState {}) << "bands unset, no locks, no mutes";
    EXPECT_FALSE (processor().isSlotScaleUnset (slot));
    EXPECT_EQ (processor().undoText(), "Reset");

    EXPECT_TRUE (processor().undo());
    EXPECT_EQ (processor().getEditedPattern(), before);
    EXPECT_EQ (state(), settled);
    EXPECT_FALSE (processor().isSlotScaleUnset (slot)) << "outside the undo step";
    EXPECT_FALSE (processor().canUndo());
}

TEST_F (PatternEditorTest, UnlockAllSlotsAsksAndUndoesOnlyInTheCurrentSlot)
{
    const auto current = processor().getCurrentSlot();
    // Any slot but the current one will do: 5, or 6 when 5 is being edited.
    const auto other = current == 5 ? 6 : 5;
    start (notesAt ({ { 0, 24 } }), lockedState());
    // Written straight into the slot instead of through applyEdit, since the undo checked below
    // belongs to the current slot alone.
    processor().setLocks (other, lockedState().locks);
    processor().setMuteMask (other, 0xff);

    panel.confirmUnlockAllSlots();
    auto* question = qarn::test::newestDialogOn (board);
    ASSERT_NE (question, nullptr);
    EXPECT_EQ (question->getTitle(), "Unlock and unmute every slot?");
    EXPECT_EQ (question->getMessage(), "Every lock and every mute in all 64 slots goes. In the slot you are editing this can be undone; in the others it cannot.");
    EXPECT_EQ (question->getButtonTexts(), juce::StringArray ({ "Unlock all 64", "Cancel" }));
    // The number is the button's position in the list above: 0 unlocks, 1 cancels.
    qarn::test::answer (*question, 1);
    EXPECT_EQ (processor().getMuteMask (other), 0xffu) << "Cancel";

    panel.confirmUnlockAllSlots();
    qarn::test::answer (*qarn::test::newestDialogOn (board), 0);
    EXPECT_EQ (processor().getLocks (other), StepLocks {});
    EXPECT_EQ (processor().getMuteMask (other), 0u);
    EXPECT_EQ (state().locks, StepLocks {});
    EXPECT_EQ (state().octaveBands, settled.octaveBands);
    EXPECT_EQ (processor().undoText(), "Unlock and unmute everything");

    // Brings back the locks and mutes of the current slot, which also gives the last check below
    // something to lose.
    EXPECT_TRUE (processor().undo());
    EXPECT_EQ (state(), settled);
    EXPECT_EQ (processor().getMuteMask (other), 0u) << "the other slots stay unlocked";

    // An answer after the panel is gone does nothing.
    auto shortLived = std::make_unique<PatternEditor> (processor());
    // A second panel on the same board and processor, because the fixture's own panel has to last
    // until the end of the test.
    board.addAndMakeVisible (*shortLived);
    shortLived->confirmUnlockAllSlots();
    question = qarn::test::newestDialogOn (board);
    // The question sits on the board and not inside the panel, so it is still there to be answered
    // once the panel has gone.
    shortLived.reset();
    ASSERT_NE (question, nullptr);
    qarn::test::answer (*question, 0);
    // The locks and mutes restored by the undo are still in place, so the late answer unlocked
    // nothing.
    EXPECT_EQ (state(), settled);
}
