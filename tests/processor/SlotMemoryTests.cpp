// The edit protocol of the 64 slots: live writes, undo steps, per-slot context, the unit's copy,
// the audio thread's view of the edited pattern, and switching slots at once or at the end.
#include "ProcessorFixture.h"

#include "domain/Mutes.h"

using qarn::domain::Pattern;
using qarn::domain::PatternLocation;
using qarn::domain::SlotEditState;

namespace
{
    /** Sixteen note steps, step i at pitch base + i. */
    Pattern notesFrom (int base)
    {
        auto pattern = qarn::domain::makeEmptyPattern();
        for (std::size_t i = 0; i < pattern.entries.size(); ++i)
            pattern.entries[i] = { static_cast<std::uint8_t> (base + static_cast<int> (i)), 0, 0, 0, 0 };
        return pattern;
    }

    Pattern at (Pattern pattern, int slot)
    {
        pattern.location = PatternLocation { slot / 16, slot % 16 };
        return pattern;
    }

    using SlotMemory = ProcessorFixture;
}

TEST_F (SlotMemory, ALiveWriteThatChangesNothingNeitherMarksDirtyNorBroadcastsNorPublishes)
{
    forgetNotices();
    const auto published = ProcessorTestAccess::publications (p());

    auto same = p().getEditedPattern();
    same.location = PatternLocation { 3, 9 };   // replaced by the current slot's location
    p().setEditedPattern (same);

    EXPECT_FALSE (markedDirty());
    EXPECT_FALSE (broadcast());
    EXPECT_EQ (ProcessorTestAccess::publications (p()), published);
    EXPECT_FALSE (p().isSlotFilled (0));
}

TEST_F (SlotMemory, ALiveWriteStoresPublishesAndFillsTheSlotWithoutAnUndoStep)
{
    forgetNotices();
    const auto published = ProcessorTestAccess::publications (p());
    p().setEditedPattern (notesFrom (10));

    EXPECT_EQ (p().getEditedPattern(), at (notesFrom (10), 0));
    EXPECT_EQ (p().getSlotPattern (0), at (notesFrom (10), 0));
    EXPECT_TRUE (p().isSlotFilled (0));
    EXPECT_EQ (ProcessorTestAccess::publications (p()), published + 1);
    EXPECT_TRUE (markedDirty());
    EXPECT_TRUE (broadcast());
    EXPECT_FALSE (p().canUndo());
}

TEST_F (SlotMemory, ADragOfManyLiveWritesIsOneUndoStep)
{
    const auto before = p().getEditedPattern();
    for (int i = 0; i < 20; ++i)
        p().setEditedPattern (notesFrom (i));
    p().recordPatternChange (before, "Paint notes");

    EXPECT_EQ (p().currentHistory().undoEntries().size(), 1u);
    EXPECT_EQ (p().undoText(), "Paint notes");
    ASSERT_TRUE (p().undo());
    EXPECT_EQ (p().getEditedPattern(), before);
    EXPECT_FALSE (p().canUndo());
    EXPECT_EQ (p().redoText(), "Paint notes");
    ASSERT_TRUE (p().redo());
    EXPECT_EQ (p().getEditedPattern(), at (notesFrom (19), 0));
}

TEST_F (SlotMemory, EachSlotKeepsItsLast200UndoSteps)
{
    for (int i = 0; i < 201; ++i)
        p().editPattern (notesFrom (i % 30), "Paint notes " + juce::String (i));
    EXPECT_EQ (p().currentHistory().undoEntries().size(), 200u);

    int undone = 0;
    while (p().undo())
        ++undone;
    EXPECT_EQ (undone, 200);
    EXPECT_EQ (p().getEditedPattern(), at (notesFrom (0), 0)) << "the first edit's pattern was dropped";
}

TEST_F (SlotMemory, RecordingTheCurrentPatternRecordsNothing)
{
    p().editPattern (notesFrom (5), "Paint notes");
    forgetNotices();
    p().recordPatternChange (p().getEditedPattern(), "Paint notes");
    p().editPattern (p().getEditedPattern(), "Paint notes");
    EXPECT_EQ (p().currentHistory().undoEntries().size(), 1u);
    EXPECT_FALSE (broadcast());
}

TEST_F (SlotMemory, AnEditOfTheOctaveBandsAloneIsAStepWhoseUndoRestoresThem)
{
    p().setEditedPattern (notesFrom (12));
    auto state = p().getSlotEditState();
    state.octaveBands = bands (2);
    p().applyEdit (p().getEditedPattern(), state, "Octave");

    EXPECT_EQ (p().getOctaveBands (0), bands (2));
    EXPECT_EQ (p().undoText(), "Octave");
    ASSERT_TRUE (p().undo());
    EXPECT_EQ (p().getOctaveBands (0), bands (127));
    EXPECT_EQ (p().getEditedPattern(), at (notesFrom (12), 0));
    ASSERT_TRUE (p().redo());
    EXPECT_EQ (p().getOctaveBands (0), bands (2));

    forgetNotices();
    p().applyEdit (p().getEditedPattern(), p().getSlotEditState(), "Octave");
    EXPECT_EQ (p().currentHistory().undoEntries().size(), 1u) << "an edit that changes nothing is no step";
    EXPECT_FALSE (broadcast());
}

TEST_F (SlotMemory, APatternPutIntoTheMutedCurrentSlotClearsTheMutesInTheSameStep)
{
    p().setEditedPattern (notesFrom (3));
    p().setMuteMask (0, 0x0005);

    p().setSlotPattern (0, notesFrom (20), "Load pattern");
    EXPECT_EQ (p().getEditedPattern(), at (notesFrom (20), 0));
    EXPECT_EQ (p().getMuteMask (0), 0u);
    EXPECT_EQ (p().currentHistory().undoEntries().size(), 1u);

    ASSERT_TRUE (p().undo());
    EXPECT_EQ (p().getEditedPattern(), at (notesFrom (3), 0));
    EXPECT_EQ (p().getMuteMask (0), 0x0005u);
}

TEST_F (SlotMemory, APatternPutIntoAnotherSlotGoesOntoThatSlotsHistory)
{
    p().setMuteMask (7, 0x8000);
    p().setSlotPattern (7, notesFrom (1), "Load pattern");

    EXPECT_TRUE (p().isSlotFilled (7));
    EXPECT_EQ (p().getSlotPattern (7), at (notesFrom (1), 7));
    EXPECT_EQ (p().getMuteMask (7), 0u);
    EXPECT_EQ (p().getCurrentSlot(), 0);
    EXPECT_FALSE (p().canUndo()) << "undo works on the current slot only";

    p().selectSlot (7);
    EXPECT_EQ (p().getEditedPattern(), at (notesFrom (1), 7));
    ASSERT_TRUE (p().undo());
    EXPECT_EQ (p().getEditedPattern(), qarn::initialSlotPattern (7));
    EXPECT_EQ (p().getMuteMask (7), 0x8000u) << "the mutes come back with the pattern";
}

TEST_F (SlotMemory, AnEqualPatternPutIntoAnotherSlotOnlyFillsIt)
{
    forgetNotices();
    p().setSlotPattern (9, qarn::initialSlotPattern (9), "Load pattern");
    EXPECT_TRUE (p().isSlotFilled (9));
    EXPECT_FALSE (broadcast());
    EXPECT_FALSE (markedDirty());
    p().selectSlot (9);
    EXPECT_FALSE (p().canUndo());
}

TEST_F (SlotMemory, UndoOfAMuteStepRestoresTheMaskAndTheAudioThreadPlaysIt)
{
    p().setEditedPattern (notesFrom (10));
    p().prepareToPlay (48000.0, 256);
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;

    p().setMuteMask (0, 0x0003);
    p().setMuteMaskUndoable (0, "Mute step");
    p().processBlock (buffer, midi);
    EXPECT_EQ (ProcessorTestAccess::lastPlayedPattern (p()), qarn::domain::restMutedSteps (at (notesFrom (10), 0), 0x0003));
    EXPECT_EQ (p().undoText(), "Mute step");

    ASSERT_TRUE (p().undo());
    EXPECT_EQ (p().getMuteMask (0), 0u);
    p().processBlock (buffer, midi);
    EXPECT_EQ (ProcessorTestAccess::lastPlayedPattern (p()), at (notesFrom (10), 0));
    EXPECT_EQ (p().getSlotPatternWithMutes (0), at (notesFrom (10), 0));
}

TEST_F (SlotMemory, SelectingASlotKeepsTheLeavingSlotsEditsAndPublishesTheNewOne)
{
    p().setEditedPattern (notesFrom (2));
    p().setSlotPattern (20, notesFrom (30), "Load pattern");
    p().prepareToPlay (48000.0, 64);
    juce::AudioBuffer<float> buffer (2, 64);
    juce::MidiBuffer midi;

    p().selectSlot (20);
    p().processBlock (buffer, midi);
    EXPECT_EQ (ProcessorTestAccess::lastPlayedPattern (p()), at (notesFrom (30), 20));
    EXPECT_EQ (p().getSlotPattern (0), at (notesFrom (2), 0));

    forgetNotices();
    p().selectSlot (20);
    EXPECT_FALSE (broadcast()) << "selecting the current slot changes nothing";
}

TEST_F (SlotMemory, RequestsWaitForThePatternsEndAndTheNewestOneWins)
{
    p().setSlotPattern (5, notesFrom (5), "Load pattern");
    p().setSlotPattern (9, notesFrom (9), "Load pattern");
    p().setChangeAtEnd (true);
    ProcessorTestAccess::setPlayPosition (p(), 3.5);

    p().requestSlot (5);
    p().requestSlot (9);
    p().pumpTick();
    EXPECT_EQ (p().getCurrentSlot(), 0) << "nothing switches before the end";
    EXPECT_EQ (ProcessorTestAccess::queuedSlot (p()), 9);

    ProcessorTestAccess::reachPatternEnd (p());
    juce::AudioBuffer<float> buffer (2, 64);
    juce::MidiBuffer midi;
    p().processBlock (buffer, midi);
    EXPECT_EQ (ProcessorTestAccess::lastPlayedPattern (p()), at (notesFrom (9), 9)) << "the switched-to pattern plays at once";

    p().pumpTick();
    EXPECT_EQ (p().getCurrentSlot(), 9);
    EXPECT_EQ (ProcessorTestAccess::queuedSlot (p()), -1);
    p().processBlock (buffer, midi);
    EXPECT_EQ (ProcessorTestAccess::lastPlayedPattern (p()), at (notesFrom (9), 9));
}

TEST_F (SlotMemory, RequestingTheCurrentSlotCancelsTheQueuedOne)
{
    p().setChangeAtEnd (true);
    ProcessorTestAccess::setPlayPosition (p(), 0.0);
    p().requestSlot (12);
    ASSERT_EQ (ProcessorTestAccess::queuedSlot (p()), 12);

    p().requestSlot (0);
    EXPECT_EQ (ProcessorTestAccess::queuedSlot (p()), -1);
    EXPECT_EQ (p().getCurrentSlot(), 0);

    // The audio thread takes the cancellation as seen and switches nothing.
    juce::AudioBuffer<float> buffer (2, 64);
    juce::MidiBuffer midi;
    p().processBlock (buffer, midi);
    EXPECT_EQ (ProcessorTestAccess::audioSeenSerial (p()), 2);
    ProcessorTestAccess::reachPatternEnd (p());
    p().pumpTick();
    EXPECT_EQ (p().getCurrentSlot(), 0);
}

TEST_F (SlotMemory, ASlotQueuedWhenThePatternStopsIsSelectedByTheNextPumpTick)
{
    p().setChangeAtEnd (true);
    ProcessorTestAccess::setPlayPosition (p(), 1.0);
    p().requestSlot (33);
    ProcessorTestAccess::setPlayPosition (p(), -1.0);

    p().pumpTick();
    EXPECT_EQ (p().getCurrentSlot(), 33);
    EXPECT_EQ (ProcessorTestAccess::queuedSlot (p()), -1);
}

TEST_F (SlotMemory, TurningChangeAtEndOffSelectsTheQueuedSlotAtOnce)
{
    p().setChangeAtEnd (true);
    ProcessorTestAccess::setPlayPosition (p(), 1.0);
    p().requestSlot (40);
    p().setChangeAtEnd (false);
    EXPECT_EQ (p().getCurrentSlot(), 40);
    EXPECT_EQ (ProcessorTestAccess::queuedSlot (p()), -1);
    EXPECT_FALSE (p().getChangeAtEnd());
}

TEST_F (SlotMemory, AfterARestoreNoSlotHasAnythingToUndo)
{
    p().editPattern (notesFrom (1), "Paint notes");
    p().setSlotPattern (2, notesFrom (2), "Load pattern");
    ProcessorTestAccess::raiseHistoriesClear (p());

    EXPECT_FALSE (p().canUndo());
    p().selectSlot (2);
    EXPECT_FALSE (p().canUndo());
    EXPECT_FALSE (p().undo());
    EXPECT_TRUE (p().undoText().isEmpty());
}

TEST_F (SlotMemory, SlotNumbersOutsideTheMemoryAreClampedByGettersAndIgnoredBySetters)
{
    p().setSlotPattern (0, notesFrom (4), "Load pattern");
    p().setSlotPattern (63, notesFrom (8), "Load pattern");
    p().setMuteMask (63, 0x0f00);
    forgetNotices();

    EXPECT_EQ (p().getSlotPattern (-5), at (notesFrom (4), 0));
    EXPECT_EQ (p().getSlotPattern (64), at (notesFrom (8), 63));
    EXPECT_EQ (p().getMuteMask (1000), 0x0f00u);
    EXPECT_FALSE (p().isSlotFilled (-1));
    EXPECT_FALSE (p().isSlotFilled (64));
    EXPECT_FALSE (p().slotMatchesUnitCopy (-1).has_value());

    p().setMuteMask (64, 0xffff);
    p().setMuteMask (-1, 0xffff);
    p().setLocks (64, { 1, 1, 1, 1, 1 });
    p().setOctaveBands (-1, bands (3));
    p().setSlotScale (99, qarn::domain::ScaleSpec { 2, 0x0ab5 });
    p().setSlotSource (64, qarn::SlotSource { 1, {} });
    p().setSlotPattern (64, notesFrom (0), "Load pattern");
    p().storeUnitDump (70, { 0xf0, 0xf7 });
    p().setSlotCarriedBytes (-2, {});
    p().selectSlot (-1);
    p().requestSlot (64);

    EXPECT_EQ (p().getMuteMask (63), 0x0f00u);
    EXPECT_EQ (p().getMuteMask (0), 0u);
    EXPECT_EQ (p().getCurrentSlot(), 0);
    EXPECT_FALSE (p().unitDumpOf (63).has_value());
    EXPECT_FALSE (broadcast());
    EXPECT_FALSE (markedDirty());
}

TEST_F (SlotMemory, TheUnitsCopyIsKeptDecodedAndABadDumpKeepsOnlyItsBytes)
{
    p().setSlotPattern (18, notesFrom (0), "Load pattern");
    auto encoded = qarn::domain::encodePatternDump (notesFrom (0), {});
    ASSERT_TRUE (encoded.bytes.has_value()) << encoded.error;

    p().storeUnitDump (18, *encoded.bytes);
    EXPECT_EQ (p().unitDumpOf (18), encoded.bytes);
    EXPECT_EQ (p().slotMatchesUnitCopy (18), std::optional<bool> (true));

    p().setMuteMask (18, 0x0001);
    EXPECT_EQ (p().slotMatchesUnitCopy (18), std::optional<bool> (false)) << "compared with the mutes applied";

    const std::vector<std::uint8_t> truncated (encoded.bytes->begin(), encoded.bytes->begin() + 50);
    p().storeUnitDump (18, truncated);
    EXPECT_EQ (p().unitDumpOf (18), std::optional<std::vector<std::uint8_t>> (truncated));
    EXPECT_FALSE (p().slotMatchesUnitCopy (18).has_value());
}

TEST_F (SlotMemory, ASourceShowsLaterEditsButNotALocation)
{
    p().setEditedPattern (notesFrom (6));
    EXPECT_FALSE (p().slotDiffersFromSource (0)) << "no source";
    p().markSlotSource (0, 2);
    ASSERT_TRUE (p().getSlotSource (0).has_value());
    EXPECT_EQ (p().getSlotSource (0)->origin, 2);
    EXPECT_FALSE (p().slotDiffersFromSource (0));

    p().setEditedPattern (notesFrom (7));
    EXPECT_TRUE (p().slotDiffersFromSource (0));

    auto source = *p().getSlotSource (0);
    source.pattern = notesFrom (7);   // no location at all
    p().setSlotSource (0, source);
    EXPECT_FALSE (p().slotDiffersFromSource (0));

    p().markSlotSource (0, 0);
    EXPECT_FALSE (p().getSlotSource (0).has_value());
}

TEST_F (SlotMemory, CarriedBytesReplaceTheSequenceHeaderTexts)
{
    p().setSeqHeaderTexts (4, VantorelAudioProcessor::SeqHeaderTexts { L"Name", L"Author" });
    qarn::domain::CarriedDumpBytes carried;
    carried.headBytes = { 1, 2 };
    p().setSlotCarriedBytes (4, carried);
    EXPECT_EQ (p().getSlotCarriedBytes (4), std::optional<qarn::domain::CarriedDumpBytes> (carried));
    EXPECT_FALSE (p().getSeqHeaderTexts (4).has_value());

    p().setSeqHeaderTexts (4, VantorelAudioProcessor::SeqHeaderTexts { L"Name", L"Author" });
    p().clearSlotCarriedBytes (4);
    EXPECT_FALSE (p().getSlotCarriedBytes (4).has_value());
    EXPECT_FALSE (p().getSeqHeaderTexts (4).has_value());
}

TEST_F (SlotMemory, ASlotSelectedUnderAGlobalScaleIsBroughtToIt)
{
    auto& tools = ProcessorTestAccess::session (p()).toolSettings;
    tools.scaleGlobal = true;
    tools.scaleRoot = 7;   // G major
    tools.scaleMask = 0x0ab5;
    tools.rootTransposes = true;
    tools.fitNotes = false;

    auto pattern = qarn::domain::makeEmptyPattern();
    pattern.entries[0] = { 24, 0, 0, 0, 0 };   // one C2 on the first step
    p().setSlotPattern (3, pattern, "Load pattern");
    p().setOctaveBands (3, bands (2));

    p().selectSlot (3);
    EXPECT_EQ (p().getSlotScale (3), qarn::SlotScale (qarn::domain::ScaleSpec { 7, 0x0ab5 }));
    EXPECT_EQ (p().getEditedPattern().entries[0].note, 19) << "C to G is 5 down, the shortest way";
    EXPECT_EQ (p().getOctaveBands (3), bands (1));
    EXPECT_EQ (p().undoText(), "To the global scale");
}

TEST (ScaleChange, ReBasesOctaveBandsByTheRootChangeWithHalvesToEven)
{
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

    qarn::test::TempHome home;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto processor = makeProcessor (juce::AudioProcessor::wrapperType_Standalone);
        processor->setOctaveBands (0, bands (c.band));
        processor->applyScaleChange ({ c.fromRoot, 4095 }, { c.toRoot, 4095 }, c.transpose, false, "Shift");
        EXPECT_EQ (processor->getOctaveBands (0), bands (c.expected));
    }
}
