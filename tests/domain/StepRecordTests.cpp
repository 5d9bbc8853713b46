// Step-record edits: folding MIDI notes into the range, writing recorded notes, holding them longer.
#include <gtest/gtest.h>

#include "domain/EditCases.h"
#include "domain/RandomPatterns.h"
#include "domain/StepRecord.h"

#include <algorithm>
#include <climits>

using namespace qarn::domain;
using qarn::test::checkEdits;
using qarn::test::sketch;
using qarn::test::sketchOf;

// MIDI 12 to 60 become pitch 0 to 48 by subtracting 12. Other notes move by whole octaves until
// they just enter the range, so high ones land in 37 to 48 and low ones in 0 to 11: MIDI 127 gives
// 115, less six octaves is 43, and MIDI 11 gives -1, plus one octave is 11. The last two rows
// cover the ends of the integer range, where taking 12 from INT_MIN in 32 bits would overflow.
TEST (StepRecord, WrapToPatternRangeFoldsIntoTheEndOctaves)
{
    const struct
    {
        std::int32_t midi, pitch;
    } cases[] = {
        { 12, 0 },
        { 36, 24 },
        { 60, 48 },
        { 61, 37 },
        { 72, 48 },
        { 73, 37 },
        { 84, 48 },
        { 127, 43 },
        { 11, 11 },
        { 0, 0 },
        { -1, 11 },
        { INT_MAX, 43 },
        { INT_MIN, 4 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.midi);
        EXPECT_EQ (wrapToPatternRange (c.midi), c.pitch);
    }
}

TEST (StepRecord, WrapToPatternRangeKeepsThePitchClassOfEveryNote)
{
    for (std::int32_t midi = -300; midi <= 400; ++midi)
    {
        const auto p = wrapToPatternRange (midi);
        ASSERT_GE (p, 0) << midi;
        ASSERT_LE (p, 48) << midi;
        // A C++ remainder takes the sign of its dividend, so adding 12 brings it into 0 to 11.
        // MIDI 127 folds to 43, a difference of -84, which is seven whole octaves.
        ASSERT_EQ (((p - midi) % 12 + 12) % 12, 0) << midi;
        if (midi >= 12 && midi <= 60)
        {
            ASSERT_EQ (p, midi - 12);
        }
    }
}

// In the sketches a number is a pitch, "a" an accent, "s" a slide, "-" a tie and "." a rest. The
// accent follows from the new velocity alone, while a slide is inherited only from a note that is
// written over. Writing into a long note cuts it there, and the ties left behind become rests
// instead of lengthening the new note.
TEST (StepRecord, RecordStepNote)
{
    // MIDI 52 is pitch 40, MIDI 48 pitch 36.
    checkEdits ({
        { "velocity 99 gives no accent", "", [] (auto p)
          { return recordStepNote (p, 0, 48, 99); },
          "36" },
        { "velocity 100 gives an accent", "", [] (auto p)
          { return recordStepNote (p, 0, 48, 100); },
          "36a" },
        { "over an accented note a soft one clears it", "36a", [] (auto p)
          { return recordStepNote (p, 0, 52, 40); },
          "40" },
        { "step 20 writes step 15", "", [] (auto p)
          { return recordStepNote (p, 20, 48, 80); },
          ". . . . . . . . . . . . . . . 36" },
        { "step -3 writes step 0", ". 30", [] (auto p)
          { return recordStepNote (p, -3, 48, 80); },
          "36 30" },
        { "over the second step of a long note", "36 - - -", [] (auto p)
          { return recordStepNote (p, 1, 52, 80); },
          "36 40 . ." },
        { "over a sliding note keeps the slide", "36s 30", [] (auto p)
          { return recordStepNote (p, 0, 52, 80); },
          "40s 30" },
        { "over a tie has no slide", "36s -", [] (auto p)
          { return recordStepNote (p, 1, 52, 80); },
          "36s 40" },
        { "over a rest has no slide", "36s .", [] (auto p)
          { return recordStepNote (p, 1, 52, 80); },
          "36s 40" },
        { "a key above the range", "", [] (auto p)
          { return recordStepNote (p, 0, 127, 127); },
          "43a" },
        { "no slide form clears the slide", "36s 30", [] (auto p)
          { return recordStepNoSlide (p, 0, 52, 80); },
          "40 30" },
        { "no slide form on a clamped step", ". . . . . . . . . . . . . . . 36s", [] (auto p)
          { return recordStepNoSlide (p, 99, 52, 80); },
          ". . . . . . . . . . . . . . . 40" },
    });
}

// The end is an inclusive step, held to the last playing one: with 8 steps an end of 9 becomes 7,
// so the note on 2 gains ties on 3 to 7. An end before the start never shortens the note, yet the
// slide is still applied. The 8 that closes some rows is the step count.
TEST (StepRecord, ExtendRecordedNoteStaysWithinThePlayingSteps)
{
    checkEdits ({
        { "held past the step count stops at the last step", ". . 36", [] (auto p)
          { return extendRecordedNote (p, 2, 9, false); },
          ". . 36 - - - - -", 8 },
        { "an end before the start keeps the length", ". . 36 - .", [] (auto p)
          { return extendRecordedNote (p, 2, 1, false); },
          ". . 36 -" },
        { "slide is set when the note does not grow", ". . 36 - .", [] (auto p)
          { return extendRecordedNote (p, 2, 1, true); },
          ". . 36s -" },
        { "slide is set when it grows", "36", [] (auto p)
          { return extendRecordedNote (p, 0, 2, true); },
          "36s - -" },
        { "grows over a later note", "36 . 40", [] (auto p)
          { return extendRecordedNote (p, 0, 2, false); },
          "36 - -" },
        { "a negative start is step 0", "36", [] (auto p)
          { return extendRecordedNote (p, -5, 3, false); },
          "36 - - -" },
        { "a start past the step count does not grow", ". . . . . . . . . . 36", [] (auto p)
          { return extendRecordedNote (p, 10, 14, false); },
          ". . . . . . . . . . 36", 8 },
        { "a start past 15 is step 15", ". . . . . . . . . . . . . . . 36", [] (auto p)
          { return extendRecordedNote (p, 99, 99, true); },
          ". . . . . . . . . . . . . . . 36s" },
    });

    // Only a plain note that starts at the step is held longer; nothing else changes, slide included.
    const auto p = sketch (". . 36 - . - 40");
    // Step 3 is a tie of the note on 2, step 4 a rest, and step 5 a tie with a rest before it. The
    // call asks for a later end and a slide, so either change would break the equality.
    for (const auto start : { 3, 4, 5 })
    {
        SCOPED_TRACE (start);
        EXPECT_EQ (extendRecordedNote (p, start, 12, true), p);
    }
}

TEST (StepRecordProperties, RecordingKeepsPatternsPlainAndWritesTheFoldedKey)
{
    qarn::test::TestRandom random (0x5eed0108);
    for (int run = 0; run < 300; ++run)
    {
        auto p = qarn::test::randomPlainPattern (random);
        for (int take = 0; take < 10; ++take)
        {
            const auto step = random.between (-5, 20);
            const auto midi = random.between (-10, 140);
            const auto velocity = random.between (-5, 200);
            const auto clamped = static_cast<std::size_t> (std::clamp (step, 0, 15));
            SCOPED_TRACE (sketchOf (p) + " step " + std::to_string (step) + " midi " + std::to_string (midi));

            // Kept for the slide check below, since the other form may rightly keep the slide of
            // the note it overwrites.
            const auto noSlide = random.chance (50);
            p = noSlide ? recordStepNoSlide (p, step, midi, velocity) : recordStepNote (p, step, midi, velocity);
            const auto written = unpackSteps (p)[clamped];
            EXPECT_EQ (written.state, StepState::note);
            EXPECT_EQ (written.note, wrapToPatternRange (midi));
            EXPECT_EQ (written.accent, velocity >= 100 ? 1 : 0);
            if (noSlide)
            {
                EXPECT_EQ (written.slide, 0);
            }

            // A held note grows no further than the last playing step (or its own start past it).
            const auto start = random.between (-5, 20);
            // Taken after the recording, so that ties already lying past the bound are not blamed
            // on the extension.
            const auto before = unpackSteps (p);
            p = extendRecordedNote (p, start, random.between (-5, 20), random.chance (50));
            const auto after = unpackSteps (p);
            // With 8 playing steps a start of 2 gives a bound of 7, and a start of 10 gives 10. A
            // bound of 15 leaves the loop nothing to check.
            const auto bound = std::max (std::clamp (start, 0, 15), std::clamp (p.stepCount, 1, 16) - 1);
            for (auto i = static_cast<std::size_t> (bound + 1); i < 16; ++i)
            {
                if (after[i].state == StepState::tie)
                {
                    EXPECT_EQ (before[i].state, StepState::tie) << "step " << i;
                }
            }

            EXPECT_EQ (qarn::test::plainnessFault (p), "");
            EXPECT_EQ (packSteps (p, unpackSteps (p)), p);
            // The checks above do not stop the test themselves, so a bad take reports all its
            // failures, and no later edit builds on the broken pattern.
            if (HasFailure())
                return;
        }
    }
}
