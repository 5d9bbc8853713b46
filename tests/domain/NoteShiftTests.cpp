// Shifting selected notes in time, with their octave bands, flags and locks.
#include <gtest/gtest.h>

#include "domain/NoteShift.h"
#include "PatternSketch.h"

#include <climits>

using namespace qarn::domain;
using qarn::test::padded;
using qarn::test::sketch;
using qarn::test::sketchOf;

namespace
{
    OctaveBands unsetBands()
    {
        return SlotEditState {}.octaveBands;
    }

    // Mask for one step, counted from 0, as selections, moved notes and locks use it: bit (6) is
    // 64. The step must be 0 to 31, since a wider shift of a 32-bit value is undefined.
    constexpr std::uint32_t bit (int step)
    {
        return 1u << step;
    }
}

// In the sketches a number is a pitch, a dot a rest and a dash a tie; a and s after a pitch are
// accent and slide. Masks count from step 0, so a note at step 6 shifted by 1 goes from bit (6) to
// bit (7). With 4 playing steps INT_MAX is 3 more than a multiple of 4, which puts step 0 on step
// 3, while INT_MIN divides evenly and the note stays.
TEST (ShiftSelectedNotes, MovesWrapsCutsAndDeletes)
{
    const struct
    {
        const char* name;
        const char* pattern;
        std::int32_t stepCount;
        std::uint32_t selection;
        std::int32_t amount;
        // Decides where accent and slide belong: with carry they go along with the note, without
        // it they stay on the grid, so 30 moved onto 40a becomes 30a.
        bool carry;
        const char* expected;
        std::uint32_t moved;
    } cases[] = {
        { "a note running past the end is cut", ". . . . . . 30 -", 8, bit (6), 1, false, ". . . . . . . 30", bit (7) },
        { "the last playing step wraps to step 0", ". . . . . . . 30", 8, bit (7), 1, false, "30", bit (0) },
        { "a note past the step count wraps in 16", ". . . . . . 30 - - -", 8, bit (6), 1, false,
          ". . . . . . . 30 - - -", bit (7) },
        { "left from step 0", "30", 16, bit (0), -1, false, ". . . . . . . . . . . . . . . 30", bit (15) },
        { "rests between travel, an unselected note is hit", "30 . . 40 . . 32", 16, bit (0) | bit (6), 2, false,
          ". . 30 . . . . . 32", bit (2) | bit (8) },
        { "a hit tied note goes whole", "30 . . . . . . . . 40 - -", 16, bit (0), 10, false, ". . . . . . . . . . 30",
          bit (10) },
        { "only the note step is marked, not its ties", "30 - - .", 16, bit (0), 1, false, ". 30 - -", bit (1) },
        { "without carry a note takes the grid's accent", "30 40a", 16, bit (0), 1, false, ". 30a", bit (1) },
        { "without carry a note onto a rest loses its flags", "30as .", 16, bit (0), 1, false, ". 30", bit (1) },
        { "with carry a note keeps its own flags", "30as 40a 41", 16, bit (0), 1, true, ". 30as 41", bit (1) },
        { "with carry a plain note stays plain", "30 40a", 16, bit (0), 1, true, ". 30", bit (1) },
        { "the lowest amount is a whole number of wraps", "30 31", 4, bit (0), INT_MIN, false, "30 31", bit (0) },
        { "the highest amount wraps too", "30 31", 4, bit (0), INT_MAX, false, ". 31 . 30", bit (3) },
        { "an unselected note between does not travel and is overrun", "30 35 . 40", 16, bit (0) | bit (3), 1, false,
          ". 30 . . 40", bit (1) | bit (4) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto pattern = sketch (c.pattern, c.stepCount);
        const auto result = shiftSelectedNotes (pattern, unsetBands(), StepLocks {}, 0, c.selection, c.amount, c.carry);
        EXPECT_EQ (sketchOf (result.pattern), padded (c.expected));
        EXPECT_EQ (result.movedNotes, c.moved);
        EXPECT_EQ (result.pattern.stepCount, c.stepCount);
        // Packing the unpacked steps must give the same pattern back, which catches a result whose
        // steps look right while its stored entries are not in packed form.
        EXPECT_EQ (packSteps (result.pattern, unpackSteps (result.pattern)), result.pattern);
    }
}

TEST (ShiftSelectedNotes, NothingToMoveChangesNothing)
{
    // A stored band and a lock give the comparison something to lose: with carry on and an amount
    // of 3, they could turn up at other steps if the shift went ahead.
    auto bands = unsetBands();
    bands[4] = 1;
    StepLocks locks;
    locks.setStep (2, true);
    const auto pattern = sketch ("30 . - - 36", 12);

    // Rests only, a span that starts with a tie, and bits past step 15.
    for (const std::uint32_t selection : { 0u, bit (1), bit (2), 0xffff0000u })
    {
        SCOPED_TRACE (selection);
        const auto result = shiftSelectedNotes (pattern, bands, locks, 0, selection, 3, true);
        EXPECT_EQ (result, (ShiftedNotes { pattern, bands, locks, 0 }));
    }
}

// Amounts of 0, 16 and -32 leave both notes where they are, yet the call still writes rows: pitch
// 30 is in row 2 with root 0 (30 / 12) and its tie gets the same, 40 is in row 3. The rest at step
// 2 stays unset.
TEST (ShiftSelectedNotes, WhereTheNotesStayTheirRowsBecomeSetBands)
{
    const auto pattern = sketch ("30 - . 40");
    for (const auto amount : { 0, 16, -32 })
    {
        SCOPED_TRACE (amount);
        const auto result = shiftSelectedNotes (pattern, unsetBands(), StepLocks {}, 0, bit (0) | bit (3), amount, false);
        EXPECT_EQ (result.pattern, pattern);
        auto expected = unsetBands();
        expected[0] = 2;
        expected[1] = 2;
        expected[3] = 3;
        EXPECT_EQ (result.octaveBands, expected);
        EXPECT_EQ (result.movedNotes, bit (0) | bit (3));
    }
}

TEST (ShiftSelectedNotes, BandsAndLocksOfTheMovedSteps)
{
    // C2 stored in band 1 (the top of row 1) keeps that row wherever it goes; the rest's band
    // and every lock bit travel only with carry.
    const auto pattern = sketch ("24 . 40");
    auto bands = unsetBands();
    bands[0] = 1;
    bands[1] = 4;
    StepLocks locks;
    locks.note = bit (0);
    locks.octave = bit (1);
    locks.accent = bit (2) | bit (9);

    // The stretch from step 0 to step 2 goes one to the right, the rest between the notes
    // included: its band 4 goes from step 1 to step 2 and its octave lock from bit 1 to bit 2. The
    // accent lock at bit 9 lies outside that stretch and stays.
    const auto carried = shiftSelectedNotes (pattern, bands, locks, 0, bit (0) | bit (2), 1, true);
    EXPECT_EQ (sketchOf (carried.pattern), padded (". 24 . 40"));
    auto expectedBands = bands;
    expectedBands[1] = 1;
    expectedBands[2] = 4;
    expectedBands[3] = 3;
    EXPECT_EQ (carried.octaveBands, expectedBands);
    EXPECT_EQ (carried.locks, (StepLocks { bit (1), bit (3) | bit (9), 0, 0, bit (2) }));

    const auto kept = shiftSelectedNotes (pattern, bands, locks, 0, bit (0) | bit (2), 1, false);
    EXPECT_EQ (kept.pattern, carried.pattern);
    // Without carry the rest's band 4 is not brought along, and step 2, which the second note has
    // left, ends up unset. The rows of the notes are the same as with carry.
    expectedBands[2] = unsetOctaveBand;
    EXPECT_EQ (kept.octaveBands, expectedBands);
    EXPECT_EQ (kept.locks, locks);
}

TEST (ShiftSelectedNotes, EveryShiftGivesAPlayablePattern)
{
    // A small fixed sweep of patterns, selections and amounts: the result always packs back to
    // itself, keeps pitches in 0-48, marks only notes, and a shift by the wrap length changes
    // no step.
    const char* patterns[] = { "30as - . 40 - - 12 . 48a - . 0s", "- 30 31 32 . - 33s 34 - - - - 35 . 36 37",
                               "30 . . . 31 - . . 32 . . . 33 - - -" };
    // Fixed seed, so a failing round repeats in the next run. Each call to next changes state,
    // which makes the order of the three draws below part of the test data.
    std::uint32_t state = 12345;
    // Linear congruential step modulo 2 to the 32; the low 8 bits are dropped because they repeat
    // with short periods.
    const auto next = [&state]
    { state = state * 1103515245u + 12345u; return state >> 8; };

    for (const auto* text : patterns)
        for (const auto stepCount : { 16, 11, 5, 1 })
            for (int round = 0; round < 40; ++round)
            {
                const auto pattern = sketch (text, stepCount);
                const auto selection = next() & 0xffffu;
                // The cast comes before the subtraction, which would otherwise wrap below zero in
                // unsigned arithmetic. The range is -20 to 20, past a whole wrap of 16 both ways.
                const auto amount = static_cast<std::int32_t> (next() % 41) - 20;
                const bool carry = (next() & 1u) != 0;
                SCOPED_TRACE (testing::Message() << text << " count " << stepCount << " sel " << selection
                                                 << " by " << amount << " carry " << carry);

                const auto result = shiftSelectedNotes (pattern, unsetBands(), StepLocks {}, 0, selection, amount, carry);
                EXPECT_EQ (packSteps (result.pattern, unpackSteps (result.pattern)), result.pattern);
                const auto steps = unpackSteps (result.pattern);
                for (std::size_t s = 0; s < 16; ++s)
                {
                    if (steps[s].state == StepState::note)
                    {
                        EXPECT_LE (steps[s].note, 48);
                    }
                    if ((result.movedNotes >> s) & 1u)
                    {
                        EXPECT_EQ (steps[s].state, StepState::note);
                    }
                }
                EXPECT_EQ (result.movedNotes & 0xffff0000u, 0u);

                const auto wrap = shiftWrapLength (pattern, selection);
                const auto still = shiftSelectedNotes (pattern, unsetBands(), StepLocks {}, 0, selection, wrap, carry);
                EXPECT_EQ (sketchOf (still.pattern), sketchOf (pattern));
            }
}

// A step count outside 1 to 16 is clamped, 0 to 1 and 40 to 16. In 30 . 31 - - with 4 playing
// steps the second note covers steps 2 to 4; step 4 is past the end, so selecting that note gives
// 16. With one tie it ends on step 3 and the length stays 4.
TEST (ShiftWrapLength, PlayingLengthUnlessASelectedNoteReachesPast)
{
    const struct
    {
        const char* pattern;
        std::int32_t stepCount;
        std::uint32_t selection;
        std::int32_t expected;
    } cases[] = {
        { "30 . 31 -", 4, bit (0) | bit (2), 4 },
        { "30 . 31 - -", 4, bit (2), 16 },
        { "30 . 31 - -", 4, bit (0), 4 },   // the span reaching past is not selected
        { "30", 0, bit (0), 1 },
        { "30", 40, bit (0), 16 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.pattern);
        EXPECT_EQ (shiftWrapLength (sketch (c.pattern, c.stepCount), c.selection), c.expected);
    }
}
