// The edit protocol of the 64 slots: live writes, undo steps, per-slot context, the unit's copy,
// the audio thread's view of the edited pattern, and switching slots at once or at the end.
#include "CountingNotices.h"
#include "domain/Mutes.h"
#include "processor/SlotMemory.h"

#include <gtest/gtest.h>

using qarn::domain::Pattern;
using qarn::domain::PatternLocation;
using qarn::domain::SlotEditState;

namespace
{
    /** Sixteen note steps, step i at pitch base + i. */
    Pattern notesFrom (int base)
    {
        // Only the first byte of an entry is set; the other four stay 0. The cast would wrap past
        // 255, so base has to stay at 240 or below. The tests go up to base 30, whose last step is
        // 45.
        auto pattern = qarn::domain::makeEmptyPattern();
        for (std::size_t i = 0; i < pattern.entries.size(); ++i)
            pattern.entries[i] = { static_cast<std::uint8_t> (base + static_cast<int> (i)), 0, 0, 0, 0 };
        return pattern;
    }

    // Splits a slot number into a group of sixteen and a place in it: slot 20 becomes {1, 4} and
    // slot 63 becomes {3, 15}. Expected patterns need it because the memory stamps a stored
    // pattern with its own slot's location, whatever the caller passed in.
    Pattern at (Pattern pattern, int slot)
    {
        pattern.location = PatternLocation { slot / 16, slot % 16 };
        return pattern;
    }

    /** Sixteen octave bands of one value. */
    std::array<std::int8_t, 16> bands (std::int8_t value)
    {
        std::array<std::int8_t, 16> result {};
        result.fill (value);
        return result;
    }

    /** The slot memory over a session of its own, as the processor holds it; the test stands in
        for the audio thread and for the play position it writes. */
    class SlotMemory : public testing::Test,
                       protected qarn::test::NoticeChecks
    {
    protected:
        // The checks hold on to the notices below, which they read only once the test runs.
        SlotMemory()
            : NoticeChecks (notices)
        {
            // The lock is held around the publish, as the method's name asks. Publishing here
            // gives the audio side a pattern before a test counts publications or takes the played
            // one.
            const juce::ScopedLock hold (lock);
            slots.publishEditedPatternLocked();
        }

        /** The audio thread at the end of the playing pattern: it switches to the newest queued
            change. */
        void reachPatternEnd()
        {
            // A null pointer means that nothing waits for the audio side, so the call then has no
            // effect.
            if (const auto* waiting = slots.waitingChange())
                slots.switchToQueuedChange (*waiting);
        }

        // The order of these members matters: slots is built from the four above it, so they must
        // exist first, and they must outlive it, which the reverse order of destruction ensures.
        juce::CriticalSection lock;
        qarn::SessionState session;
        qarn::test::CountingNotices notices;
        // A negative position stands for a stopped pattern, 0.0 and above for a playing one. Slot
        // requests depend on it, so the tests for queued changes set it before they ask for a
        // slot.
        std::atomic<double> playPosition { -1.0 };
        qarn::SlotMemory slots { lock, session, notices, playPosition };
    };
}

TEST_F (SlotMemory, ALiveWriteThatChangesNothingNeitherMarksDirtyNorBroadcastsNorPublishes)
{
    // Drops whatever was noted so far, so that the checks below speak of the write alone.
    forgetNotices();
    const auto published = slots.publications();

    auto same = slots.getEditedPattern();
    same.location = PatternLocation { 3, 9 };   // replaced by the current slot's location
    slots.setEditedPattern (same);

    EXPECT_FALSE (markedDirty());
    EXPECT_FALSE (broadcast());
    EXPECT_EQ (slots.publications(), published);
    // A live write with equal content leaves an empty slot empty. Putting an equal pattern in with
    // setSlotPattern is different: it does fill the slot.
    EXPECT_FALSE (slots.isSlotFilled (0));
}

TEST_F (SlotMemory, ALiveWriteStoresPublishesAndFillsTheSlotWithoutAnUndoStep)
{
    forgetNotices();
    const auto published = slots.publications();
    slots.setEditedPattern (notesFrom (10));

    // The written pattern had no slot location; the stored one has that of slot 0. The edited
    // pattern and the slot's pattern have to agree after a live write.
    EXPECT_EQ (slots.getEditedPattern(), at (notesFrom (10), 0));
    EXPECT_EQ (slots.getSlotPattern (0), at (notesFrom (10), 0));
    EXPECT_TRUE (slots.isSlotFilled (0));
    EXPECT_EQ (slots.publications(), published + 1);
    EXPECT_TRUE (markedDirty());
    EXPECT_TRUE (broadcast());
    EXPECT_FALSE (slots.canUndo());
}

TEST_F (SlotMemory, ADragOfManyLiveWritesIsOneUndoStep)
{
    // Has to be taken before the first write. Live writes leave no trace in the history, so this
    // copy is the one record of where the drag began.
    const auto before = slots.getEditedPattern();
    for (int i = 0; i < 20; ++i)
        slots.setEditedPattern (notesFrom (i));
    // The step runs from the given pattern to the one now in the slot. The last write had i = 19,
    // so undo goes back to the start and redo goes to base 19, with the 18 patterns between them
    // and the 19 earlier writes unseen by the history.
    slots.recordPatternChange (before, "Paint notes");

    EXPECT_EQ (slots.currentHistory().undoEntries().size(), 1u);
    EXPECT_EQ (slots.undoText(), "Paint notes");
    ASSERT_TRUE (slots.undo());
    EXPECT_EQ (slots.getEditedPattern(), before);
    EXPECT_FALSE (slots.canUndo());
    EXPECT_EQ (slots.redoText(), "Paint notes");
    ASSERT_TRUE (slots.redo());
    EXPECT_EQ (slots.getEditedPattern(), at (notesFrom (19), 0));
}

TEST_F (SlotMemory, EachSlotKeepsItsLast200UndoSteps)
{
    // Neighbouring edits must differ, or they would record no step and spoil the count. The
    // remainder sees to that: base 29 is followed by base 0.
    for (int i = 0; i < 201; ++i)
        slots.editPattern (notesFrom (i % 30), "Paint notes " + juce::String (i));
    EXPECT_EQ (slots.currentHistory().undoEntries().size(), 200u);

    int undone = 0;
    // undo() returns false once the history is used up, which ends the loop.
    while (slots.undo())
        ++undone;
    EXPECT_EQ (undone, 200);
    // The 201 edits exceed the limit by one, so the oldest step, from the initial pattern to base
    // 0, is gone. The 200 that remain lead back to base 0 and no further.
    EXPECT_EQ (slots.getEditedPattern(), at (notesFrom (0), 0)) << "the first edit's pattern was dropped";
}

TEST_F (SlotMemory, RecordingTheCurrentPatternRecordsNothing)
{
    slots.editPattern (notesFrom (5), "Paint notes");
    forgetNotices();
    // Both ways of making a step compare old and new first. Here they are equal, so the count
    // stays at the one step from the first edit and no notice goes out.
    slots.recordPatternChange (slots.getEditedPattern(), "Paint notes");
    slots.editPattern (slots.getEditedPattern(), "Paint notes");
    EXPECT_EQ (slots.currentHistory().undoEntries().size(), 1u);
    EXPECT_FALSE (broadcast());
}

TEST_F (SlotMemory, AnEditOfTheOctaveBandsAloneIsAStepWhoseUndoRestoresThem)
{
    // A live write, so that the history is still empty and the band edit becomes its first step.
    slots.setEditedPattern (notesFrom (12));
    // applyEdit takes the whole edit state, so the test reads the present one and changes just the
    // bands. Building a state from scratch would alter its other parts in the same step.
    auto state = slots.getSlotEditState();
    state.octaveBands = bands (2);
    slots.applyEdit (slots.getEditedPattern(), state, "Octave");

    EXPECT_EQ (slots.getOctaveBands (0), bands (2));
    EXPECT_EQ (slots.undoText(), "Octave");
    ASSERT_TRUE (slots.undo());
    // 127 in all sixteen bands is what this slot held before the edit, and it stands for bands
    // that are not set.
    EXPECT_EQ (slots.getOctaveBands (0), bands (127));
    EXPECT_EQ (slots.getEditedPattern(), at (notesFrom (12), 0));
    ASSERT_TRUE (slots.redo());
    EXPECT_EQ (slots.getOctaveBands (0), bands (2));

    forgetNotices();
    slots.applyEdit (slots.getEditedPattern(), slots.getSlotEditState(), "Octave");
    EXPECT_EQ (slots.currentHistory().undoEntries().size(), 1u) << "an edit that changes nothing is no step";
    EXPECT_FALSE (broadcast());
}

TEST_F (SlotMemory, APatternPutIntoTheMutedCurrentSlotClearsTheMutesInTheSameStep)
{
    // Neither the live write nor the plain mute call makes an undo step, so the single step
    // counted below is the pattern put into the slot.
    slots.setEditedPattern (notesFrom (3));
    slots.setMuteMask (0, 0x0005);

    slots.setSlotPattern (0, notesFrom (20), "Load pattern");
    EXPECT_EQ (slots.getEditedPattern(), at (notesFrom (20), 0));
    EXPECT_EQ (slots.getMuteMask (0), 0u);
    EXPECT_EQ (slots.currentHistory().undoEntries().size(), 1u);

    // One undo has to bring back both the notes and mask 0x0005 (bits 0 and 2). Two separate steps
    // would leave the old notes with no mutes, or the reverse, after the first undo.
    ASSERT_TRUE (slots.undo());
    EXPECT_EQ (slots.getEditedPattern(), at (notesFrom (3), 0));
    EXPECT_EQ (slots.getMuteMask (0), 0x0005u);
}

TEST_F (SlotMemory, APatternPutIntoAnotherSlotGoesOntoThatSlotsHistory)
{
    // The mask is set on a slot that is not selected, so that the put has mutes to clear and undo
    // has mutes to bring back.
    slots.setMuteMask (7, 0x8000);
    slots.setSlotPattern (7, notesFrom (1), "Load pattern");

    EXPECT_TRUE (slots.isSlotFilled (7));
    EXPECT_EQ (slots.getSlotPattern (7), at (notesFrom (1), 7));
    EXPECT_EQ (slots.getMuteMask (7), 0u);
    EXPECT_EQ (slots.getCurrentSlot(), 0);
    EXPECT_FALSE (slots.canUndo()) << "undo works on the current slot only";

    // Undo follows the selection: the step recorded while slot 0 was current can be undone once
    // slot 7 is.
    slots.selectSlot (7);
    EXPECT_EQ (slots.getEditedPattern(), at (notesFrom (1), 7));
    ASSERT_TRUE (slots.undo());
    // Slot 7 had never been given a pattern, so undo returns to its initial one, which already
    // carries the location of slot 7.
    EXPECT_EQ (slots.getEditedPattern(), qarn::initialSlotPattern (7));
    EXPECT_EQ (slots.getMuteMask (7), 0x8000u) << "the mutes come back with the pattern";
}

TEST_F (SlotMemory, AnEqualPatternPutIntoAnotherSlotOnlyFillsIt)
{
    forgetNotices();
    // The content does not change, so there is no notice and no step, but the slot counts as
    // filled from now on.
    slots.setSlotPattern (9, qarn::initialSlotPattern (9), "Load pattern");
    EXPECT_TRUE (slots.isSlotFilled (9));
    EXPECT_FALSE (broadcast());
    EXPECT_FALSE (markedDirty());
    slots.selectSlot (9);
    EXPECT_FALSE (slots.canUndo());
}

TEST_F (SlotMemory, UndoOfAMuteStepRestoresTheMaskAndTheAudioThreadPlaysIt)
{
    slots.setEditedPattern (notesFrom (10));

    slots.setMuteMask (0, 0x0003);
    // The live call above has already set the mask. This call leaves it at 0x0003 and makes the
    // change a step, which undo takes back to 0.
    slots.setMuteMaskUndoable (0, "Mute step");
    // The audio side gets the pattern with the muted steps turned into rests. The stored notes are
    // untouched, which is why undo can bring the full pattern back.
    EXPECT_EQ (slots.takePlayedPattern(), qarn::domain::restMutedSteps (at (notesFrom (10), 0), 0x0003));
    EXPECT_EQ (slots.undoText(), "Mute step");

    ASSERT_TRUE (slots.undo());
    EXPECT_EQ (slots.getMuteMask (0), 0u);
    EXPECT_EQ (slots.takePlayedPattern(), at (notesFrom (10), 0));
    EXPECT_EQ (slots.getSlotPatternWithMutes (0), at (notesFrom (10), 0));
}

TEST_F (SlotMemory, SelectingASlotKeepsTheLeavingSlotsEditsAndPublishesTheNewOne)
{
    slots.setEditedPattern (notesFrom (2));
    slots.setSlotPattern (20, notesFrom (30), "Load pattern");

    slots.selectSlot (20);
    // Taking the pattern right after the selection shows that selecting has already published it;
    // slot 0 keeps its live writes without any separate save.
    EXPECT_EQ (slots.takePlayedPattern(), at (notesFrom (30), 20));
    EXPECT_EQ (slots.getSlotPattern (0), at (notesFrom (2), 0));

    forgetNotices();
    slots.selectSlot (20);
    EXPECT_FALSE (broadcast()) << "selecting the current slot changes nothing";
}

TEST_F (SlotMemory, RequestsWaitForThePatternsEndAndTheNewestOneWins)
{
    slots.setSlotPattern (5, notesFrom (5), "Load pattern");
    slots.setSlotPattern (9, notesFrom (9), "Load pattern");
    slots.setChangeAtEnd (true);
    // A position of 0 or more means playing. With change-at-end on, that makes the requests below
    // wait instead of switching at once.
    playPosition = 3.5;

    slots.requestSlot (5);
    slots.requestSlot (9);
    // This is the other half of a queued change: it adopts a switch that the audio side has made.
    // The audio side has not reached the end yet, so slot 9, which replaced slot 5, stays queued.
    slots.takeQueuedSlotChange();
    EXPECT_EQ (slots.getCurrentSlot(), 0) << "nothing switches before the end";
    EXPECT_EQ (slots.getQueuedSlot(), 9);

    reachPatternEnd();
    EXPECT_EQ (slots.takePlayedPattern(), at (notesFrom (9), 9)) << "the switched-to pattern plays at once";

    // The audio side already plays slot 9. Now the edited slot follows and the queue empties to
    // -1; the played pattern stays the same through this second half.
    slots.takeQueuedSlotChange();
    EXPECT_EQ (slots.getCurrentSlot(), 9);
    EXPECT_EQ (slots.getQueuedSlot(), -1);
    EXPECT_EQ (slots.takePlayedPattern(), at (notesFrom (9), 9));
}

TEST_F (SlotMemory, RequestingTheCurrentSlotCancelsTheQueuedOne)
{
    slots.setChangeAtEnd (true);
    playPosition = 0.0;
    slots.requestSlot (12);
    ASSERT_EQ (slots.getQueuedSlot(), 12);

    // Slot 0 is still the current one, so asking for it means staying there.
    slots.requestSlot (0);
    EXPECT_EQ (slots.getQueuedSlot(), -1);
    EXPECT_EQ (slots.getCurrentSlot(), 0);

    // The audio thread takes the cancellation as seen and switches nothing.
    EXPECT_EQ (slots.waitingChange(), nullptr);
    // With nothing waiting, neither the pattern's end nor the pump after it may bring slot 12
    // back.
    reachPatternEnd();
    slots.takeQueuedSlotChange();
    EXPECT_EQ (slots.getCurrentSlot(), 0);
}

TEST_F (SlotMemory, ASlotQueuedWhenThePatternStopsIsSelectedByTheNextPumpTick)
{
    slots.setChangeAtEnd (true);
    playPosition = 1.0;
    slots.requestSlot (33);
    // The pattern stops with slot 33 still queued. No pattern end will come now, so
    // takeQueuedSlotChange has to make the selection without waiting for the audio side.
    playPosition = -1.0;

    slots.takeQueuedSlotChange();
    EXPECT_EQ (slots.getCurrentSlot(), 33);
    EXPECT_EQ (slots.getQueuedSlot(), -1);
}

TEST_F (SlotMemory, TurningChangeAtEndOffSelectsTheQueuedSlotAtOnce)
{
    slots.setChangeAtEnd (true);
    playPosition = 1.0;
    slots.requestSlot (40);
    // The position still says playing and no end was reached, so the switch to slot 40 comes from
    // this call alone.
    slots.setChangeAtEnd (false);
    EXPECT_EQ (slots.getCurrentSlot(), 40);
    EXPECT_EQ (slots.getQueuedSlot(), -1);
    EXPECT_FALSE (slots.getChangeAtEnd());
}

TEST_F (SlotMemory, AfterARestoreNoSlotHasAnythingToUndo)
{
    // Leaves one step in the history of slot 0 and one in that of slot 2, so the clearing has to
    // reach a slot that is not selected as well.
    slots.editPattern (notesFrom (1), "Paint notes");
    slots.setSlotPattern (2, notesFrom (2), "Load pattern");
    slots.clearHistoriesLater();

    EXPECT_FALSE (slots.canUndo());
    slots.selectSlot (2);
    EXPECT_FALSE (slots.canUndo());
    EXPECT_FALSE (slots.undo());
    EXPECT_TRUE (slots.undoText().isEmpty());
}

TEST_F (SlotMemory, SlotNumbersOutsideTheMemoryAreClampedByGettersAndIgnoredBySetters)
{
    // Gives both edge slots content of their own, so that a clamped read can be recognised: -5
    // reads slot 0, while 64 and 1000 read slot 63.
    slots.setSlotPattern (0, notesFrom (4), "Load pattern");
    slots.setSlotPattern (63, notesFrom (8), "Load pattern");
    slots.setMuteMask (63, 0x0f00);
    forgetNotices();

    EXPECT_EQ (slots.getSlotPattern (-5), at (notesFrom (4), 0));
    EXPECT_EQ (slots.getSlotPattern (64), at (notesFrom (8), 63));
    EXPECT_EQ (slots.getMuteMask (1000), 0x0f00u);
    // These answers are not clamped. Slots 0 and 63 are both filled, yet a number outside the
    // memory counts as not filled, and its comparison with the unit's copy has no value.
    EXPECT_FALSE (slots.isSlotFilled (-1));
    EXPECT_FALSE (slots.isSlotFilled (64));
    EXPECT_FALSE (slots.slotMatchesUnitCopy (-1).has_value());

    // If the setters clamped like the getters, this would overwrite the 0x0f00 of slot 63, and the
    // next line would mute slot 0. The checks at the end look at just these two masks.
    slots.setMuteMask (64, 0xffff);
    slots.setMuteMask (-1, 0xffff);
    slots.setLocks (64, { 1, 1, 1, 1, 1 });
    slots.setOctaveBands (-1, bands (3));
    slots.setSlotScale (99, qarn::domain::ScaleSpec { 2, 0x0ab5 });
    slots.setSlotSource (64, qarn::SlotSource { qarn::SlotOrigin::unit, {} });
    slots.setSlotPattern (64, notesFrom (0), "Load pattern");
    slots.storeUnitDump (70, { 0xf0, 0xf7 });
    slots.setSlotCarriedBytes (-2, {});
    slots.selectSlot (-1);
    slots.requestSlot (64);

    EXPECT_EQ (slots.getMuteMask (63), 0x0f00u);
    EXPECT_EQ (slots.getMuteMask (0), 0u);
    EXPECT_EQ (slots.getCurrentSlot(), 0);
    EXPECT_FALSE (slots.unitDumpOf (63).has_value());
    EXPECT_FALSE (broadcast());
    EXPECT_FALSE (markedDirty());
}

TEST_F (SlotMemory, TheUnitsCopyIsKeptDecodedAndABadDumpKeepsOnlyItsBytes)
{
    slots.setSlotPattern (18, notesFrom (0), "Load pattern");
    auto encoded = qarn::domain::encodePatternDump (notesFrom (0), {});
    ASSERT_TRUE (encoded.bytes.has_value()) << encoded.error;

    slots.storeUnitDump (18, *encoded.bytes);
    EXPECT_EQ (slots.unitDumpOf (18), encoded.bytes);
    // The encoded pattern had no location while the slot's has one, so the location plays no part
    // in the comparison.
    EXPECT_EQ (slots.slotMatchesUnitCopy (18), std::optional<bool> (true));

    slots.setMuteMask (18, 0x0001);
    EXPECT_EQ (slots.slotMatchesUnitCopy (18), std::optional<bool> (false)) << "compared with the mutes applied";

    // Fifty bytes are too few to decode. The bytes still replace the earlier dump, and the earlier
    // decoded copy must go with it; otherwise the comparison would answer false instead of giving
    // no value.
    const std::vector<std::uint8_t> truncated (encoded.bytes->begin(), encoded.bytes->begin() + 50);
    slots.storeUnitDump (18, truncated);
    EXPECT_EQ (slots.unitDumpOf (18), std::optional<std::vector<std::uint8_t>> (truncated));
    EXPECT_FALSE (slots.slotMatchesUnitCopy (18).has_value());
}

TEST_F (SlotMemory, ASourceShowsLaterEditsButNotALocation)
{
    slots.setEditedPattern (notesFrom (6));
    EXPECT_FALSE (slots.slotDiffersFromSource (0)) << "no source";
    // Takes what the slot holds now as the source to compare with, so the slot does not differ
    // until the next edit.
    slots.markSlotSource (0, qarn::SlotOrigin::file);
    ASSERT_TRUE (slots.getSlotSource (0).has_value());
    EXPECT_EQ (slots.getSlotSource (0)->origin, qarn::SlotOrigin::file);
    EXPECT_FALSE (slots.slotDiffersFromSource (0));

    slots.setEditedPattern (notesFrom (7));
    EXPECT_TRUE (slots.slotDiffersFromSource (0));

    auto source = *slots.getSlotSource (0);
    source.pattern = notesFrom (7);   // no location at all
    slots.setSlotSource (0, source);
    EXPECT_FALSE (slots.slotDiffersFromSource (0));

    // An origin of none removes the source altogether, so the getter has no value rather than a
    // source marked none.
    slots.markSlotSource (0, qarn::SlotOrigin::none);
    EXPECT_FALSE (slots.getSlotSource (0).has_value());
}

TEST_F (SlotMemory, CarriedBytesReplaceTheSequenceHeaderTexts)
{
    slots.setSeqHeaderTexts (4, qarn::SlotMemory::SeqHeaderTexts { L"Name", L"Author" });
    qarn::domain::CarriedDumpBytes carried;
    carried.headBytes = { 1, 2 };
    slots.setSlotCarriedBytes (4, carried);
    EXPECT_EQ (slots.getSlotCarriedBytes (4), std::optional<qarn::domain::CarriedDumpBytes> (carried));
    EXPECT_FALSE (slots.getSeqHeaderTexts (4).has_value());

    // Sets the texts again while carried bytes are present, to show that clearing the bytes takes
    // the texts away too.
    slots.setSeqHeaderTexts (4, qarn::SlotMemory::SeqHeaderTexts { L"Name", L"Author" });
    slots.clearSlotCarriedBytes (4);
    EXPECT_FALSE (slots.getSlotCarriedBytes (4).has_value());
    EXPECT_FALSE (slots.getSeqHeaderTexts (4).has_value());
}

TEST (ScaleChange, ReBasesOctaveBandsByTheRootChangeWithHalvesToEven)
{
    // The expected values fit band + (transposition - root change) / 12, with halves going to the
    // even number. C to G moved down 5 gives 2 + (-5 - 7) / 12 = 1. Without transposing, C to F#
    // gives 1 - 6 / 12 = 0.5, so 0, and 2 - 0.5 = 1.5, so 2. The value 127 means unset and is not
    // calculated with.
    const struct
    {
        const char* name;
        int fromRoot, toRoot;
        bool transpose;
        std::int8_t band, expected;
    } cases[] = {
        { "C to G, transposed down 5", 0, 7, true, 2, 1 },
        { "C to G, not transposed", 0, 7, false, 2, 1 },
        { "C to F#, transposed down 6", 0, 6, true, 3, 2 },
        { "C to F#, not transposed: 0.5 goes to 0", 0, 6, false, 1, 0 },
        { "C to F#, not transposed: 1.5 goes to 2", 0, 6, false, 2, 2 },
        { "G to C, transposed up 5", 7, 0, true, 1, 2 },
        { "unset stays unset", 0, 7, true, 127, 127 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A new memory for each case, so that no bands or history carry over from the case before.
        juce::CriticalSection lock;
        qarn::SessionState session;
        qarn::test::CountingNotices notices;
        const std::atomic<double> stopped { -1.0 };
        qarn::SlotMemory slots { lock, session, notices, stopped };
        slots.setOctaveBands (0, bands (c.band));
        // Both scales have the same mask, 4095, with all twelve low bits set. The root is
        // therefore the one part of the scale that changes.
        slots.applyScaleChange ({ c.fromRoot, 4095 }, { c.toRoot, 4095 }, c.transpose, false, "Shift");
        EXPECT_EQ (slots.getOctaveBands (0), bands (c.expected));
    }
}
