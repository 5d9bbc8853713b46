// Scales: the built-in list, membership, stepping and snapping, and folding notes into a scale.
#include <gtest/gtest.h>

#include "domain/Scales.h"
#include "domain/PatternSketch.h"

#include <climits>
#include <iterator>

using namespace qarn::domain;
using qarn::test::padded;
using qarn::test::sketch;
using qarn::test::sketchOf;

namespace
{
    // The first value is the root pitch class, the second a mask in which bit n stands for the
    // pitch n semitones above the root. 0xAB5 has bits 0, 2, 4, 5, 7, 9 and 11 set: C D E F G A B.
    constexpr ScaleSpec cMajor { 0, 0xAB5 };
    // An empty mask means that no scale is chosen, not a scale that forbids every note. Snapping,
    // folding and fitting then hand their input back, while stepping finds nothing and returns -1.
    constexpr ScaleSpec noScale { 0, 0 };
}

TEST (Scales, TableHoldsTheThirtySevenScalesInMenuOrder)
{
    // The position of a row is checked as well as its content, because findScaleByMask returns
    // that position as the scale's index. Moving a row changes the index of others.
    const struct
    {
        const char* name;
        const char* category;
        std::uint16_t mask;
    } rows[] = {
        { "Chromatic", "Basic", 0xFFF },
        { "Major", "Basic", 0xAB5 },
        { "Minor", "Basic", 0x5AD },
        { "Harmonic minor", "Basic", 0x9AD },
        { "Dorian", "Modes", 0x6AD },
        { "Phrygian", "Modes", 0x5AB },
        { "Lydian", "Modes", 0xAD5 },
        { "Mixolydian", "Modes", 0x6B5 },
        { "Minor pentatonic", "Pentatonic and blues", 0x4A9 },
        { "Major pentatonic", "Pentatonic and blues", 0x295 },
        { "Blues", "Pentatonic and blues", 0x4E9 },
        { "Locrian", "Modes", 0x56B },
        { "Melodic minor", "Basic", 0xAAD },
        { "Major blues", "Pentatonic and blues", 0x29D },
        { "Egyptian", "Pentatonic and blues", 0x4A5 },
        { "Goa / Phrygian dominant (Hijaz)", "Trance and acid", 0x5B3 },
        { "Hungarian minor", "Eastern European", 0x9CD },
        { "Hungarian major", "Eastern European", 0x6D9 },
        { "Romanian minor (Ukrainian Dorian)", "Eastern European", 0x6CD },
        { "Gypsy", "Eastern European", 0x5CD },
        { "Arabic / double harmonic (Bhairav)", "Middle Eastern", 0x9B3 },
        { "Persian", "Middle Eastern", 0x973 },
        { "Raga Todi", "Indian", 0x9CB },
        { "Raga Marwa", "Indian", 0xAD3 },
        { "Raga Purvi", "Indian", 0x9D3 },
        { "Hirajoshi", "Japanese", 0x18D },
        { "In-sen", "Japanese", 0x4A3 },
        { "Iwato", "Japanese", 0x463 },
        { "Kumoi", "Japanese", 0x28D },
        { "Pelog (approx.)", "Japanese", 0x18B },
        { "Whole tone", "Symmetric and other", 0x555 },
        { "Diminished (half-whole)", "Symmetric and other", 0x6DB },
        { "Diminished (whole-half)", "Symmetric and other", 0xB6D },
        { "Neapolitan minor", "Symmetric and other", 0x9AB },
        { "Neapolitan major", "Symmetric and other", 0xAAB },
        { "Enigmatic", "Symmetric and other", 0xD53 },
        { "Prometheus", "Symmetric and other", 0x655 },
    };

    const auto& table = scaleTable();
    // This has to be an ASSERT: the loop indexes both lists with one counter and would run past
    // the shorter one if the sizes differed.
    ASSERT_EQ (table.size(), std::size (rows));
    for (std::size_t i = 0; i < table.size(); ++i)
    {
        SCOPED_TRACE (rows[i].name);
        EXPECT_EQ (table[i].name, rows[i].name);
        EXPECT_EQ (table[i].category, rows[i].category);
        EXPECT_EQ (table[i].mask, rows[i].mask);
        // No two rows share a mask, so every row is found again by its own.
        EXPECT_EQ (findScaleByMask (rows[i].mask), static_cast<std::int32_t> (i));
    }
    // Comparing addresses shows that repeated calls return the same table, so a reference taken
    // from one call matches that of the next.
    EXPECT_EQ (&scaleTable(), &table);
}

TEST (Scales, FindByMaskComparesAllSixteenBits)
{
    // The lookup does not cut the mask down to its twelve pitch bits first: 0x1AB5 holds the major
    // scale in its low bits, but bit 12 keeps it from matching. A usable mask that is not in the
    // table, such as 0x001, also gives -1.
    const struct
    {
        std::uint16_t mask;
        std::int32_t index;
    } cases[] = {
        { 0xAB5, 1 },
        { 0xFFF, 0 },
        { 0x1AB5, -1 },
        { 0xFFFF, -1 },
        { 0x001, -1 },
        { 0x000, -1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.mask);
        EXPECT_EQ (findScaleByMask (c.mask), c.index);
    }
}

TEST (Scales, MaskFromDegreesLeavesOutDegreesThatNameNoPitchClass)
{
    EXPECT_EQ (maskFromDegrees ({ 0, 2, 4, 5, 7, 9, 11 }), 0xAB5);
    // A repeated degree sets its bit once: bits 0 and 7 give 0x081. Adding the bit values instead
    // of OR-ing them would give 0x082.
    EXPECT_EQ (maskFromDegrees ({ 0, 0, 7 }), 0x081);
    EXPECT_EQ (maskFromDegrees ({}), 0);
    // Degrees outside 0-11 have to be dropped before the shift, since shifting by a negative or
    // too large amount is undefined. 12 and 15 would still fit into sixteen bits, but they name no
    // pitch class and are left out too.
    EXPECT_EQ (maskFromDegrees ({ -1, 12, 15, 16, 31, 40, INT_MIN, INT_MAX }), 0);
}

TEST (Scales, PitchClassNamesWrapBothWays)
{
    // In C++ the remainder of a negative number is negative, so it needs 12 added before it can
    // serve as an index. INT_MIN % 12 is -8, which becomes 4, E; INT_MAX % 12 is 7, G.
    const struct
    {
        std::int32_t index;
        const char* name;
    } cases[] = {
        { 0, "C" },
        { 1, "C#" },
        { 11, "B" },
        { 12, "C" },
        { 13, "C#" },
        { -1, "B" },
        { -12, "C" },
        { -13, "B" },
        { INT_MAX, "G" },
        { INT_MIN, "E" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.index);
        EXPECT_EQ (pitchClassName (c.index), c.name);
    }
}

TEST (Scales, MembershipCountsFromTheRootAndIgnoresBitsPastEleven)
{
    // Membership tests the bit at (pitch - root) modulo 12. For C# that is 1 - 2 = -1, which wraps
    // to 11, and bit 11 is set; C gives 10, which is clear. The root itself wraps as well, so 14
    // acts as D.
    const ScaleSpec dMajor { 2, 0xAB5 };
    EXPECT_TRUE (isInScale (dMajor, 2));
    EXPECT_TRUE (isInScale (dMajor, 1));   // C#, the seventh
    EXPECT_FALSE (isInScale (dMajor, 0));
    EXPECT_TRUE (isInScale (dMajor, -11));        // C#, below the range
    EXPECT_TRUE (isInScale ({ 14, 0xAB5 }, 1));   // a root past 11 is taken modulo 12

    // Only bits 12 to 15 are set, none of which stands for a pitch, so this counts as no scale
    // although the mask is not zero.
    const ScaleSpec highBitsOnly { 0, 0xF000 };
    EXPECT_FALSE (isScaleSet (highBitsOnly));
    for (std::int32_t p = -24; p <= 72; ++p)
        EXPECT_FALSE (isInScale (highBitsOnly, p)) << p;
}

TEST (Scales, StepInScaleFindsTheNextScaleNoteWithinTheRange)
{
    // The first probe is pitch + direction, not the pitch itself, and the search ends with -1 as
    // soon as a probe leaves 0-48. From 49 downwards the first probe is 48, which is C4; from 60
    // it is 59, in the scale but out of range. The direction is also the probe's stride, so the
    // sum must not overflow for INT_MAX.
    const struct
    {
        const char* name;
        ScaleSpec scale;
        std::int32_t pitch, direction, result;
    } cases[] = {
        { "E up to F", cMajor, 4, 1, 5 },
        { "F down to E", cMajor, 5, -1, 4 },
        { "F# up to G", cMajor, 6, 1, 7 },
        { "nothing below 0", cMajor, 0, -1, -1 },
        { "B3 up to C4", cMajor, 47, 1, 48 },
        { "nothing above 48", cMajor, 48, 1, -1 },
        { "from above the range into it", cMajor, 49, -1, 48 },
        { "from far above the range", cMajor, 60, -1, -1 },
        { "root D: C up to C#", { 2, 0xAB5 }, 0, 1, 1 },
        { "two semitones per probe", cMajor, 0, 2, 2 },
        { "empty mask", noScale, 20, 1, -1 },
        { "bits past eleven only", { 0, 0xF000 }, 20, -1, -1 },
        { "huge direction", cMajor, 10, INT_MAX, -1 },
        { "pitch at the int limit", cMajor, INT_MAX, 1, -1 },
        // A direction of 0 probes the same pitch for ever unless it is refused.
        { "direction 0 in a scale", cMajor, 4, 0, -1 },
        { "direction 0 out of a scale", cMajor, 6, 0, -1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (stepInScale (c.scale, c.pitch, c.direction), c.result);
    }
}

TEST (Scales, SnapToScaleTakesTheNearestWithTheUpperWinningTies)
{
    // With only C in the scale the distances are easy to follow: 6 is six semitones from both 0
    // and 12, and the tie goes up, while 5 is nearer to 0. From 45 the nearer C is 48, but a
    // highest pitch of 47 rules it out and leaves 36. If no scale note lies between 0 and the
    // highest, the pitch comes back unchanged.
    const ScaleSpec rootOnly { 0, 0x001 };
    const struct
    {
        const char* name;
        ScaleSpec scale;
        std::int32_t pitch, highest, result;
    } cases[] = {
        { "F# to G", cMajor, 6, 48, 7 },
        { "in the scale stays", cMajor, 4, 48, 4 },
        { "C4 stays", cMajor, 48, 48, 48 },
        { "above the highest comes down", cMajor, 49, 48, 48 },
        { "root only, tie goes up", rootOnly, 6, 48, 12 },
        { "root only, nearer below", rootOnly, 5, 48, 0 },
        { "highest keeps the upper out", rootOnly, 45, 47, 36 },
        { "nothing within reach", { 0, 0x040 }, 2, 4, 2 },
        { "highest 127 for incoming notes", cMajor, 118, 127, 119 },
        { "empty mask", noScale, 6, 48, 6 },
        { "empty mask far out", noScale, 500, 48, 500 },
        { "bits past eleven only", { 0, 0xF000 }, 6, 48, 6 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (snapToScale (c.scale, c.pitch, c.highest), c.result);
    }
}

TEST (Scales, DegreeWeightFavoursRootFifthAndThirds)
{
    // The weight depends on the interval above the root, modulo 12: root 4, fifth 3, either third
    // 2, others here 1. Membership plays no part: C# (13) is the major third of A and weighs 2,
    // although A minor does not contain it. Pitch -3 is A below the range and wraps to the root.
    const ScaleSpec aMinor { 9, 0x5AD };
    const struct
    {
        std::int32_t pitch, weight;
    } cases[] = {
        { 9, 4 },
        { 21, 4 },
        { 16, 3 },
        { 12, 2 },
        { 13, 2 },
        { 11, 1 },
        { 14, 1 },
        { -3, 4 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.pitch);
        EXPECT_EQ (degreeWeight (aMinor, c.pitch), c.weight);
    }
}

TEST (FoldIntoScale, BreaksTiesByUseThenNeighboursThenDegree)
{
    // F# (6) at step 0 lies halfway between F and G of C major.
    const struct
    {
        const char* name;
        const char* steps;
        std::int32_t count;
        std::int32_t result;
    } cases[] = {
        { "G used twice, F once", "6 7 . 19 5", 16, 7 },
        { "equal use, neighbours E pull down", "6 4 4 4", 16, 5 },
        { "only note: G outweighs F", "6", 16, 7 },
        { "only note among ties and rests", "6 - - .", 16, 7 },
        // Neighbours wrap within the playing steps: step 2 is both the previous and the next note,
        // while the G at step 5 lies past the step count and counts for nothing.
        { "single neighbour within the step count", "6 . 4 . . 7 7", 4, 5 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto steps = unpackSteps (sketch (c.steps));
        EXPECT_EQ (foldIntoScale (steps, c.count, 0, 6, cMajor), c.result);
    }
}

TEST (FoldIntoScale, PitchesInTheScaleOrWithoutAScaleStay)
{
    // The pitch to fold is passed apart from the steps, so the loop can ask about every scale
    // pitch at step 0 even though that step holds 6.
    const auto steps = unpackSteps (sketch ("6 7 7 4 4"));
    for (std::int32_t p = 0; p <= 48; ++p)
    {
        if (isInScale (cMajor, p))
        {
            EXPECT_EQ (foldIntoScale (steps, 16, 0, p, cMajor), p) << p;
        }
    }
    EXPECT_EQ (foldIntoScale (steps, 16, 0, 6, noScale), 6);
}

TEST (FoldIntoScale, LooksOnlyInsideTheRangeAtItsEnds)
{
    // With a single pitch class in the scale no tie can arise here, so the range alone decides the
    // result.
    const auto steps = unpackSteps (sketch ("30"));
    // Only D: from C4 the nearer D (50) lies past 48, so the fold goes down to 38.
    EXPECT_EQ (foldIntoScale (steps, 16, 0, 48, { 2, 0x001 }), 38);
    // Only A#: from C0 the nearer A# (-2) lies below 0, so the fold goes up to 10.
    EXPECT_EQ (foldIntoScale (steps, 16, 0, 0, { 10, 0x001 }), 10);
}

TEST (FoldIntoScale, OutOfRangeCountAndIndexStayInsideTheSteps)
{
    // Which of F and G wins depends on the steps that are counted and on the index, so either is
    // accepted. The point is that extreme values still give a sensible fold instead of reading
    // outside the sixteen steps.
    const auto steps = unpackSteps (sketch ("6 4 7 5 4 7 4 7 5 4 7 4 7 5 4 7"));
    const std::int32_t counts[] = { INT_MIN, -1, 0, 1, 16, 17, INT_MAX };
    const std::int32_t indices[] = { INT_MIN, -1, 0, 15, 16, 99, INT_MAX };
    for (const auto count : counts)
        for (const auto index : indices)
        {
            const auto r = foldIntoScale (steps, count, index, 6, cMajor);
            EXPECT_TRUE (r == 5 || r == 7) << count << " " << index;
        }
}

TEST (FitToScale, LeavesThePatternAloneWhenNothingIsOutOfTheScale)
{
    // Against C major this pattern would change, as 6 is outside that scale. Here the full
    // chromatic mask contains every pitch, and the other two masks count as no scale whatever
    // their root.
    const auto p = sketch ("6 1 - . 10 3s", 5);
    EXPECT_EQ (fitToScale (p, { 0, 0xFFF }), p);
    EXPECT_EQ (fitToScale (p, noScale), p);
    EXPECT_EQ (fitToScale (p, { 5, 0xF000 }), p);
}

TEST (FitToScale, FoldsEachNoteAgainstThePatternAsItWas)
{
    // Step 0 goes up to G, pulled by the 30 far above. Step 1 (F#2) sees step 0 as the F# it was,
    // out of the scale, and so goes down to F by distance; against the fitted G it would go to G.
    const auto fitted = fitToScale (sketch ("6 30", 2), cMajor);
    EXPECT_EQ (sketchOf (fitted), padded ("7 29"));
}

TEST (FitToScale, TouchesOnlyPlayingNoteSteps)
{
    // G# (8) lies between G and A. Its only neighbour within the five playing steps is the F# of
    // step 0, one semitone from G and three from A, so it goes down to 7. The C# at step 5 is out
    // of the scale too, but it does not play and stays.
    auto p = sketch ("6as - . 8 . 1", 5);
    p.triplet = true;
    p.location = PatternLocation { 2, 7 };
    const auto fitted = fitToScale (p, cMajor);
    // Step 5 lies past the step count; the accent and slide of step 0 stay with it.
    EXPECT_EQ (sketchOf (fitted), padded ("7as - . 7 . 1"));
    EXPECT_EQ (fitted.stepCount, 5);
    EXPECT_TRUE (fitted.triplet);
    EXPECT_EQ (fitted.location, p.location);
}

TEST (FitToScale, WritesFoldedPitchesWithBitSevenClearAndKeepsOthersExact)
{
    auto p = sketch ("6 7");
    // Clearing bit 7 of 0x86 leaves 6, which is out of the scale and folds up to G. The new pitch
    // is written as plain 7, without carrying the old bit over.
    p.entries[0].note = 0x86;   // F# with bit 7, from the unit
    p.entries[1].note = 0x87;   // G with bit 7, already in the scale
    const auto fitted = fitToScale (p, cMajor);
    EXPECT_EQ (fitted.entries[0].note, 7);
    // A note that needs no fold keeps its byte as it was; rewriting it as 7 would report a change
    // where nothing sounds different.
    EXPECT_EQ (fitted.entries[1].note, 0x87);
}
