// Octave rows of the steps, and folding and clamping of pitches.
#include <gtest/gtest.h>

#include "domain/OctaveRows.h"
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

    // A later pair for the same step wins. Steps must be 0 to 15, as the index is not checked;
    // bands go through a cast to 8 bits, which 127 and -100 below survive unchanged.
    OctaveBands bandsWith (std::initializer_list<std::pair<int, int>> set)
    {
        auto bands = unsetBands();
        for (const auto& [step, band] : set)
            bands[static_cast<std::size_t> (step)] = static_cast<std::int8_t> (band);
        return bands;
    }

    OctaveBands rowsBands (std::int8_t row)
    {
        OctaveBands bands;
        bands.fill (row);
        return bands;
    }

    // The second argument is the value for the remaining steps, not a musical rest: rowsFrom ({ 2,
    // 3 }, 1) is 2, 3 and then 1 up to step 15.
    OctaveRows rowsFrom (std::initializer_list<std::int32_t> leading, std::int32_t rest)
    {
        return qarn::test::leadingThen<OctaveRows> (leading, rest);
    }
}

// Row r starts at the root plus 12 r, and a pitch on such a start fits two rows: 24 is the top of
// row 1 or the bottom of row 2, and its stored band decides. A band that does not fit the pitch is
// ignored. Rests without a band take the row of the step before, or row 2 when nothing comes
// before them. Band 7 is held to 4 for root C, yet 127 counts as no band.
TEST (StepOctaveRows, FollowNotesBandsAndTheStepBefore)
{
    const struct
    {
        const char* name;
        const char* pattern;
        OctaveBands bands;
        std::int32_t root;
        OctaveRows expected;
    } cases[] = {
        { "nothing at all, root C", "", unsetBands(), 0, rowsFrom ({}, 2) },
        { "nothing at all, root F", "", unsetBands(), 5, rowsFrom ({}, 2) },
        { "C2 in band 1 keeps the top of row 1", "24", bandsWith ({ { 0, 1 } }), 0, rowsFrom ({ 1 }, 1) },
        { "C2 in band 3 moves to its own row", "24", bandsWith ({ { 0, 3 } }), 0, rowsFrom ({ 2 }, 2) },
        { "a band that fits the pitch wins", "30", bandsWith ({ { 0, 2 } }), 0, rowsFrom ({ 2 }, 2) },
        { "ties take the span's row", ". 40 - - .", bandsWith ({ { 2, 0 } }), 0, rowsFrom ({ 2, 3, 3, 3, 3 }, 3) },
        { "rests and orphan ties follow their own band",
          "10 . - .", bandsWith ({ { 1, 4 }, { 2, 1 }, { 3, 127 } }), 0, rowsFrom ({ 0, 4, 1, 1 }, 1) },
        { "a stored band for step 0 is used", ". 40", bandsWith ({ { 0, 1 } }), 0, rowsFrom ({ 1, 3 }, 3) },
        { "below the root of F is row -1", "2", unsetBands(), 5, rowsFrom ({ -1 }, -1) },
        { "C4 is row 3 from C#", "48 . 48", unsetBands(), 1, rowsFrom ({ 3, 3, 3 }, 3) },
        { "bands are held to the root's rows", ". . .", bandsWith ({ { 0, -1 }, { 1, 7 }, { 2, -100 } }), 0,
          rowsFrom ({ 0, 4, 0 }, 0) },
        { "bit 7 is ignored and high bytes clamp to C4", "149 . 60", unsetBands(), 0, rowsFrom ({ 1, 1, 4 }, 4) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (stepOctaveRows (sketch (c.pattern), c.bands, c.root), c.expected);
    }
}

// Rows are worked out for all 16 steps even where only 4 play: 45 at step 5 gives 45 / 12 = 3, and
// its tie and the rest after it follow.
TEST (StepOctaveRows, StepsPastTheStepCountStillHaveRows)
{
    const auto rows = stepOctaveRows (sketch (". . . . . 45 -", 4), unsetBands(), 0);
    EXPECT_EQ (rows[5], 3);
    EXPECT_EQ (rows[6], 3);
    EXPECT_EQ (rows[7], 3);
}

TEST (FixNoteRows, WritesRowsOfNoteSpansOnly)
{
    // A note span in band 3 that does not fit moves to its own row; the orphan tie at step 5
    // keeps its stored band, and the rests keep theirs, unset ones included.
    const auto pattern = sketch ("24 - . 40 . - 10");
    const auto bands = bandsWith ({ { 0, 3 }, { 2, 4 }, { 5, 0 } });
    auto expected = bands;
    expected[0] = 2;
    expected[1] = 2;
    expected[3] = 3;
    expected[6] = 0;
    EXPECT_EQ (fixNoteRows (pattern, bands, 0), expected);
}

// The pitch moves by 12 for each row between the one it is in and the target, and the edit is
// dropped when that leaves 0 to 48. 12 held in row 0 goes to 0 for row -1, which root C does not
// have, so the stored band is 0; two rows down would need -12, so nothing changes. With root F, 16
// is in row 0 and becomes 4 in row -1.
TEST (AssignStepToRow, MovesTheWholeNoteByOctavesOrStoresTheRestsBand)
{
    const struct
    {
        const char* name;
        const char* pattern;
        OctaveBands bands;
        std::int32_t step, row, root;
        const char* after;
        OctaveBands afterBands;
    } cases[] = {
        { "C2 into row 3", "24", unsetBands(), 0, 3, 0, "36", bandsWith ({ { 0, 3 } }) },
        { "the row the note is in already only stores the band", "24", unsetBands(), 0, 2, 0, "24", bandsWith ({ { 0, 2 } }) },
        { "a row the note cannot reach changes nothing", "40", unsetBands(), 0, 4, 0, "40", unsetBands() },
        { "the second step moves the whole note", "24 - 28", unsetBands(), 1, 1, 0, "12 - 28", bandsWith ({ { 0, 1 }, { 1, 1 } }) },
        { "a rest stores its own band", ". 24", unsetBands(), 0, 4, 0, ". 24", bandsWith ({ { 0, 4 } }) },
        { "an orphan tie stores its own band", "- 24", unsetBands(), 0, 3, 0, "- 24", bandsWith ({ { 0, 3 } }) },
        { "C1 on top of row 0 goes down to C0 for root C", "12", bandsWith ({ { 0, 0 } }), 0, -1, 0, "0", bandsWith ({ { 0, 0 } }) },
        { "C1 on top of row 0 cannot go two rows down", "12", bandsWith ({ { 0, 0 } }), 0, -2, 0, "12", bandsWith ({ { 0, 0 } }) },
        { "C4 on top of row 3 has no room a row up", "48", bandsWith ({ { 0, 3 } }), 0, 4, 0, "48", bandsWith ({ { 0, 3 } }) },
        { "E1 into row -1 of root F", "16", unsetBands(), 0, -1, 5, "4", bandsWith ({ { 0, -1 } }) },
        { "bit 7 stays while the pitch does not move", "149", unsetBands(), 0, 1, 0, "149", bandsWith ({ { 0, 1 } }) },
        { "a step past 15 changes nothing", "24", unsetBands(), 16, 3, 0, "24", unsetBands() },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto edit = assignStepToRow (sketch (c.pattern), c.bands, c.step, c.row, c.root);
        EXPECT_EQ (sketchOf (edit.pattern), padded (c.after));
        EXPECT_EQ (edit.bands, c.afterBands);
    }
}

// The shift is all or nothing: 11 - 12 is below 0 and 37 + 12 is above 48, and a single note like
// that blocks the others. A shift that succeeds writes a row for all 16 steps, so the rests end up
// with stored bands too.
TEST (ShiftPatternOctave, MovesEveryNoteOrNone)
{
    const auto none = std::optional<const char*> {};
    const struct
    {
        const char* name;
        const char* pattern;
        OctaveBands bands;
        std::int32_t root, direction;
        std::optional<const char*> after;
        OctaveBands afterBands;
    } cases[] = {
        { "up, the rests' rows with it", "24 . 28 -", unsetBands(), 0, +1, "36 . 40 -", rowsBands (3) },
        { "C1 kept in row 0 moves down with the others", "12 24", bandsWith ({ { 0, 0 } }), 0, -1, "0 12",
          qarn::test::leadingThen<OctaveBands> ({ 0 }, 1) },
        { "a note below C1 keeps every note down", "11 24", unsetBands(), 0, -1, none, unsetBands() },
        { "a note above C3 keeps every note up", "37 12", unsetBands(), 0, +1, none, unsetBands() },
        { "C4 on top of row 3 has no room up", "48", bandsWith ({ { 0, 3 } }), 0, +1, none, unsetBands() },
        { "F0 of root F has no room down", "5", unsetBands(), 5, -1, none, unsetBands() },
        { "no note at all", "- . -", unsetBands(), 0, +1, none, unsetBands() },
        { "the orphan tie does not count", "- 24", unsetBands(), 0, -1, "- 12", rowsBands (1) },
        { "no direction", "24", unsetBands(), 0, 0, none, unsetBands() },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto pattern = sketch (c.pattern);
        const auto edit = shiftPatternOctave (pattern, c.bands, c.root, c.direction);
        // The query takes neither bands nor root, so whether a shift is possible must follow from
        // the pitches and the direction alone.
        EXPECT_EQ (canShiftPatternOctave (pattern, c.direction), c.after.has_value());
        // Has to stop the test on a mismatch, since both optionals are read further down.
        ASSERT_EQ (edit.has_value(), c.after.has_value());
        if (! edit)
            continue;
        EXPECT_EQ (sketchOf (edit->pattern), padded (*c.after));
        EXPECT_EQ (edit->bands, c.afterBands);
    }
}

// The division by 12 has to round down, not towards zero: 4 - 5 is -1 and belongs to row -1, not
// 0. The difference also needs more than 32 bits, as 48 - INT_MIN is 2147483696, which gives row
// 178956974.
TEST (OctaveRowOf, RoundsTowardsTheLowerRowBelowTheRoot)
{
    const struct
    {
        std::int32_t pitch, root, expected;
    } cases[] = {
        { 24, 0, 2 },
        { 23, 0, 1 },
        { 48, 0, 4 },
        { 5, 5, 0 },
        { 4, 5, -1 },
        { 0, 11, -1 },
        { 48, 11, 3 },
        { 0, INT_MAX, -178956971 },
        { 48, INT_MIN, 178956974 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.pitch << " root " << c.root);
        EXPECT_EQ (octaveRowOf (c.pitch, c.root), c.expected);
    }
}

// The pitch class counts from the root, so 9 in row 3 of root 5 is 36 + 5 + 9 = 50, brought back
// by 12 to 38. Folding goes by whole octaves until the pitch is in 0 to 48; the extreme rows need
// arithmetic wider than 32 bits and still give 41 and 5.
TEST (FoldPitch, KeepsThePitchClassInsideC0ToC4)
{
    const struct
    {
        std::int32_t pitchClass, row, root, expected;
    } cases[] = {
        { 0, 2, 0, 24 },
        { 1, 4, 0, 37 },   // 49 folds down
        { 0, 4, 0, 48 },
        { 11, -1, 0, 11 },   // -1 folds up
        { 9, 3, 5, 38 },     // 50 folds down to D3
        { 0, -1, 1, 1 },
        { 11, 4, 11, 46 },
        { 5, INT_MAX, 0, 41 },
        { 5, INT_MIN, 0, 5 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.pitchClass << " row " << c.row << " root " << c.root);
        EXPECT_EQ (foldPitch (c.pitchClass, c.row, c.root), c.expected);
    }
}

// Bit 7 is removed before the limit is applied: 0x95 becomes 0x15, which is 21, whereas limiting
// first would turn it into 48.
TEST (ClampPitch, ClearsBitSevenAndStopsAtC4)
{
    const struct
    {
        std::uint8_t note;
        std::int32_t expected;
    } cases[] = {
        { 0x95, 21 },
        { 60, 48 },
        { 48, 48 },
        { 0, 0 },
        { 0xff, 48 },
        { 0x80, 0 },
    };
    for (const auto& c : cases)
    {
        // Cast so that the trace shows a number; a std::uint8_t would be printed as a character.
        SCOPED_TRACE (static_cast<int> (c.note));
        EXPECT_EQ (clampPitch (c.note), c.expected);
    }
}
