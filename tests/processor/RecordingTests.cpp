// Recording as the user plays: passes of the running pattern, notes overdubbed onto the nearest
// step with held notes as ties and slides, and notes entered step by step; each driven through
// the audio callback and drained by the pump.
#include "PlaybackFixture.h"

using Wrapper = juce::AudioProcessor::WrapperType;
using qarn::RecordMode;
using qarn::test::padded;
using qarn::test::sketchOf;

namespace
{
    // A 16th is a quarter of a beat: 48000 * 60 / 120 / 4.
    constexpr int samplesPerStep = 6000;   // 120 BPM, 48 kHz, 16ths

    /** A note played at a step position, held for a number of steps (0: no note-off). */
    struct PlayedNote
    {
        double at;
        double heldFor;
        // The defaults give a plain step: 48 shows as 36 in a sketch, and 64 lies below the
        // velocity of 100 that the accent case uses.
        int note = 48;
        int velocity = 64;
    };

    /** Plays the notes into a running pattern, block by block, with the pump turning between. */
    void play (Playback& rig, const std::vector<PlayedNote>& notes, double untilStep)
    {
        // Counted from the rig's beginning, not from this call. A second call therefore carries
        // on: until step 12 and then until step 20 plays eight more steps.
        const auto until = static_cast<std::int64_t> (untilStep * samplesPerStep);
        while (rig.elapsed < until)
        {
            rig.run (std::min<std::int64_t> (512, until - rig.elapsed), 512, [&] (std::int64_t start, int n, juce::MidiBuffer& m)
                     {
                for (const auto& note : notes)
                {
                    const auto on = static_cast<std::int64_t> (note.at * samplesPerStep);
                    const auto off = static_cast<std::int64_t> ((note.at + note.heldFor) * samplesPerStep);
                    // The window takes in its first sample but not the one after its last, so a
                    // note on a block edge is sent once. A note at 5.4 falls on sample 32400,
                    // which is offset 144 in the block starting at 32256.
                    if (on >= start && on < start + n)
                        m.addEvent (juce::MidiMessage::noteOn (1, note.note, (juce::uint8) note.velocity), (int) (on - start));
                    if (note.heldFor > 0 && off >= start && off < start + n)
                        m.addEvent (juce::MidiMessage::noteOff (1, note.note), (int) (off - start));
                } });
            // Turning the pump after every block lets recorded events reach the pattern while it
            // still plays. A test that needs events left waiting has to call run itself.
            rig.p().pumpTick();
        }
    }

    std::unique_ptr<Playback> recordingRig (RecordMode mode, const std::string& pattern, std::int32_t steps = 16)
    {
        // Running standalone, a test starts the pattern through the play state. Tests that need an
        // exact starting position use a plugin rig and its host playhead instead.
        auto rig = std::make_unique<Playback> (Wrapper::wrapperType_Standalone);
        rig->pattern (pattern, steps);
        rig->p().setRecordMode (mode);
        return rig;
    }
}

TEST (Recording, PassesKeepOneCopyPerDistinctPass)
{
    auto rig = recordingRig (RecordMode::passes, "24 . 26 .", 4);   // a pass is one quarter
    rig->p().setPatternPlayState (qarn::PatternPlayState::playing);
    rig->p().startRecording();
    play (*rig, {}, 3 * 4);
    EXPECT_EQ (rig->p().getRecordCount(), 1) << "three unchanged passes count once";

    const auto edited = qarn::test::sketch ("24 . 28a .", 4);
    rig->p().setEditedPattern (edited);
    // Four-step passes: the first call covers three with the old pattern, this one two more with
    // the edited one. Five passes thus leave two distinct copies.
    play (*rig, {}, 5 * 4);
    EXPECT_EQ (rig->p().getRecordCount(), 2);

    const auto passes = rig->p().stopRecording();
    ASSERT_EQ (passes.size(), 2u);
    EXPECT_EQ (sketchOf (passes[0]), padded ("24 . 26 ."));
    EXPECT_EQ (sketchOf (passes[1]), padded ("24 . 28a ."));
    EXPECT_FALSE (rig->p().isRecording());
    EXPECT_TRUE (rig->p().stopRecording().empty()) << "nothing when not recording";
}

TEST (Recording, ATakeStartedPastHalfAStepLeavesItsFirstPassOut)
{
    const struct
    {
        const char* name;
        double startStep;
        std::size_t passes;
    } cases[] = {
        { "0.4 steps in", 0.4, 2 },
        { "0.6 steps in", 0.6, 1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Playback rig (Wrapper::wrapperType_VST3);
        rig.pattern ("24 . 26 .", 4);
        rig.p().setRecordMode (RecordMode::passes);
        // The playhead counts in quarters and the case in steps, so 0.4 steps becomes 0.1.
        rig.head.play (c.startStep / 4.0, 120.0);
        rig.p().startRecording();
        // play counts from the start of the rig, which is already startStep into the pass. For 0.4
        // that means 3.7 steps, ending 0.1 step after the pass does.
        play (rig, {}, 4.1 - c.startStep);                                 // just past the first pass
        // Equal passes are kept once, so without this edit both cases would give one pass and a
        // first pass wrongly kept would not show.
        rig.p().setEditedPattern (qarn::test::sketch ("24 . 28a .", 4));   // the next pass differs
        play (rig, {}, 8.1 - c.startStep);
        EXPECT_EQ (rig.p().stopRecording().size(), c.passes);
    }
}

TEST (Recording, OverdubPutsEachNoteOnTheNearestStep)
{
    // Each note goes to the nearest step and wraps at the end: 15.6 rounds to 16, which is step 0
    // of a 16-step pattern. The note held from 4.0 to 7.0 fills steps 4, 5 and 6, the last two as
    // ties.
    const struct
    {
        const char* name;
        PlayedNote note;
        const char* steps;
    } cases[] = {
        { "0.4 steps after step 5: step 5", { 5.4, 0.2 }, ". . . . . 36" },
        { "0.6 steps after step 5: step 6", { 5.6, 0.2 }, ". . . . . . 36" },
        { "0.6 steps after the last step: step 0", { 15.6, 0.2 }, "36" },
        { "accented from velocity 100", { 2.0, 0.2, 50, 100 }, ". . 38a" },
        { "held for three steps: its step and two ties", { 4.0, 3.0 }, ". . . . 36 - -" },
        { "a short note: one step", { 4.0, 0.3 }, ". . . . 36" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto rig = recordingRig (RecordMode::overdub, "");
        rig->p().setPatternPlayState (qarn::PatternPlayState::playing);
        rig->p().startRecording();
        // Half a pass beyond the end, so the note near step 16 can land on step 0, and a step
        // written in the first pass is played over without changing.
        play (*rig, { c.note }, 16 + 8);
        EXPECT_EQ (sketchOf (rig->p().getEditedPattern()), padded (c.steps));
        EXPECT_EQ (rig->p().getRecordCount(), 1);
        rig->p().stopRecording();
    }
}

TEST (Recording, AnOverlappingNoteSlidesIntoTheNextAndTheTakeIsOneUndoStep)
{
    auto rig = recordingRig (RecordMode::overdub, "30 . . . . . . . . . . . 31");
    const auto before = rig->p().getEditedPattern();
    rig->p().setPatternPlayState (qarn::PatternPlayState::playing);
    rig->p().startRecording();
    // The first note sounds from 2 to 6 and the second from 5 to 6. The overlap shortens the first
    // to steps 2, 3 and 4 and gives it the slide. Playing on to 14 also passes step 12, whose old
    // note must stay.
    play (*rig, { { 2.0, 4.0, 48 }, { 5.0, 1.0, 50 } }, 14);
    const auto passes = rig->p().stopRecording();
    EXPECT_TRUE (passes.empty());

    EXPECT_EQ (sketchOf (rig->p().getEditedPattern()), padded ("30 . 36s - - 38 . . . . . . 31"))
        << "the first note runs up to the second and slides into it";
    EXPECT_EQ (rig->p().undoText(), "Overdub");
    ASSERT_TRUE (rig->p().undo());
    EXPECT_EQ (rig->p().getEditedPattern(), before);
    EXPECT_FALSE (rig->p().canUndo()) << "the whole take was one step";
}

TEST (Recording, OverdubTakesNoNotesWhileThePatternStands)
{
    auto rig = recordingRig (RecordMode::overdub, "");
    // The play state is left alone on purpose: overdub needs a running position to place a note. A
    // take that wrote nothing must leave no undo step either.
    rig->p().startRecording();
    play (*rig, { { 1.0, 0.5 } }, 4);
    rig->p().stopRecording();
    EXPECT_EQ (sketchOf (rig->p().getEditedPattern()), padded (""));
    EXPECT_FALSE (rig->p().canUndo());
}

TEST (Recording, StepRecordingWritesOneNoteAStepAndWraps)
{
    auto rig = recordingRig (RecordMode::step, "", 12);
    rig->p().startRecording();
    std::vector<PlayedNote> notes;
    // Thirteen notes for twelve steps. The last, 49, is stored as 37 and replaces the 25 on step
    // 0, leaving the position at 1. Its place in time, 6.0, plays no part, since step mode only
    // counts notes.
    for (int i = 0; i < 13; ++i)
        notes.push_back ({ 0.5 * i, 0.25, 37 + i });   // the pattern stands: notes still count
    play (*rig, notes, 8);
    EXPECT_EQ (rig->p().getStepRecordPosition(), 1);
    EXPECT_EQ (sketchOf (rig->p().getEditedPattern()), padded ("37 26 27 28 29 30 31 32 33 34 35 36"))
        << "the 13th note on step 0 again";

    rig->p().setRecordMode (RecordMode::passes);
    EXPECT_EQ (rig->p().getRecordMode(), RecordMode::step) << "the mode stays while recording";
    rig->p().stopRecording();

    EXPECT_EQ (rig->p().undoText(), "Step record");
    ASSERT_TRUE (rig->p().undo());
    EXPECT_EQ (sketchOf (rig->p().getEditedPattern()), padded ("25 26 27 28 29 30 31 32 33 34 35 36"));
    // Starts at 1 for the undo already made above; the loop adds the other twelve.
    int steps = 1;
    while (rig->p().undo())
        ++steps;
    EXPECT_EQ (steps, 13) << "each note undoes by itself";
}

TEST (Recording, NotesThatChoosePatternsAreNotRecorded)
{
    auto rig = recordingRig (RecordMode::step, "");
    rig->set ("incomingMidi", 3.0f);
    rig->p().startRecording();
    play (*rig, { { 0.0, 0.5, 40 } }, 2);
    rig->p().stopRecording();
    EXPECT_EQ (rig->p().getCurrentSlot(), 4) << "the note chose slot 4";
    // Two slots are checked because the current one moved: slot 0 was being edited when the take
    // began, slot 4 is now.
    EXPECT_EQ (sketchOf (rig->p().getSlotPattern (0)), padded (""));
    EXPECT_EQ (sketchOf (rig->p().getEditedPattern()), padded (""));
}

TEST (Recording, AStopAppliesWhatWaits)
{
    auto rig = recordingRig (RecordMode::step, "");
    rig->p().startRecording();
    // Calls run directly because play would turn the pump after the block and leave nothing
    // waiting for the stop.
    rig->run (512, 512, [] (std::int64_t, int, juce::MidiBuffer& m)
              { m.addEvent (juce::MidiMessage::noteOn (1, 40, (juce::uint8) 90), 7); });
    rig->p().stopRecording();   // not yet drained by the pump
    EXPECT_EQ (sketchOf (rig->p().getEditedPattern()), padded ("28"));
}

TEST (Recording, AModeNumberOutsideTheThreeChangesNothing)
{
    auto rig = recordingRig (RecordMode::step, "");
    for (const auto number : { 3, -1 })
    {
        // The conversion gives an empty result for a number that is no mode, so it is tested
        // before it is dereferenced.
        if (const auto mode = qarn::recordModeOf (number))
            rig->p().setRecordMode (*mode);
        EXPECT_EQ (rig->p().getRecordMode(), RecordMode::step) << number;
    }
    rig->p().setRecordMode (*qarn::recordModeOf (1));
    EXPECT_EQ (rig->p().getRecordMode(), RecordMode::overdub);
}
