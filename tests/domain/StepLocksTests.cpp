// Lock planes and the carrying of locked aspects from the reference into a tool's candidate.
#include <gtest/gtest.h>

#include "domain/StepLocks.h"
#include "PatternSketch.h"

#include <climits>

using namespace qarn::domain;
using qarn::test::padded;
using qarn::test::sketch;
using qarn::test::sketchOf;

namespace
{
    // The planes are in the order note, accent, slide, tie, octave, and bit n of each belongs to
    // step n. Equal masks in all five describe steps that are locked as a whole.
    StepLocks allPlanes (std::uint32_t mask)
    {
        return { mask, mask, mask, mask, mask };
    }

    // applyLocks takes one row for each step; the tests use the same row throughout because only
    // octave-locked steps depend on it.
    std::array<std::int32_t, 16> rowsOf (std::int32_t row)
    {
        std::array<std::int32_t, 16> rows {};
        rows.fill (row);
        return rows;
    }
}

TEST (StepLocks, WholeStepLocksTouchOnlyTheirStep)
{
    StepLocks locks;
    EXPECT_FALSE (locks.any());

    locks.setStep (15, true);
    EXPECT_EQ (locks, allPlanes (0x8000u));
    EXPECT_TRUE (locks.any());
    EXPECT_TRUE (locks.isFullyLocked (15));
    EXPECT_FALSE (locks.isFullyLocked (14));

    locks.setStep (3, true);
    locks.setStep (15, false);
    // Clearing step 15 must leave the lock on step 3 in place, so only bit 3 (0x0008) remains in
    // each plane.
    EXPECT_EQ (locks, allPlanes (0x0008u));

    // A step locked in only some planes is not fully locked, and clearing it clears all five.
    locks.slide |= 1u << 7;
    EXPECT_FALSE (locks.isFullyLocked (7));
    EXPECT_TRUE (locks.any());
    locks.setStep (7, false);
    EXPECT_EQ (locks, allPlanes (0x0008u));
}

TEST (StepLocks, StepsOutsideThePatternAreRefused)
{
    // Bits 16 and 31 exist in a 32-bit mask but belong to no step, and a shift by a negative
    // amount or by 32 and more is undefined. The range check therefore has to come before the
    // shift.
    for (const auto step : { -1, 16, 31, 32, 40, INT_MIN, INT_MAX })
    {
        SCOPED_TRACE (step);
        // Clearing is tried on full planes and setting on empty ones, since a stray write would
        // not show the other way round.
        auto locks = allPlanes (0xffffu);
        EXPECT_FALSE (locks.isFullyLocked (step));
        locks.setStep (step, false);
        EXPECT_EQ (locks, allPlanes (0xffffu));
        StepLocks none;
        none.setStep (step, true);
        EXPECT_FALSE (none.any());
    }
}

TEST (ApplyLocks, WithoutLocksTheCandidateComesBackByteForByte)
{
    auto candidate = sketch ("36a - . 40s 12 - -", 11);
    candidate.entries[2].note = 0x95;            // bit 7 from the unit
    candidate.entries[9].accent = 7;             // a spare entry
    candidate.entries[12] = { 3, 1, 1, 1, 1 };   // a rest that holds an entry
    candidate.location = PatternLocation { 2, 5 };

    // Row 99 and root 40 are out of any normal range on purpose: with no locks they must have no
    // effect. The comparison covers the whole pattern, including the location and bytes that no
    // step shows.
    const auto result = applyLocks (sketch ("24 24 24 24"), candidate, StepLocks {}, rowsOf (99), 40);
    EXPECT_EQ (result, candidate);
}

TEST (ApplyLocks, CarriesEachLockedAspect)
{
    const auto bit = [] (int s)
    { return 1u << s; };
    const struct
    {
        const char* name;
        // A note lock copies the reference's rest or tie as it is. For a reference note it depends
        // on the candidate: where that has a note too, only the pitch is replaced and the
        // candidate's flags stay; where it has a rest, the note comes with its own flags.
        const char* reference;
        const char* candidate;
        // A tie lock acts only if one of the two steps is a tie. A reference tie is copied; a
        // candidate tie gives way to the reference step with its flags; otherwise the candidate
        // stays.
        StepLocks locks;
        // An octave lock keeps the candidate's pitch class and moves it into the row, which starts
        // at root + 12 * row. E (28) in row 1 from C becomes 12 + 4 = 16. D (14) in row 3 from
        // root 5 falls in 41-52, at 50, which is above 48 and so drops an octave to 38.
        std::int32_t row;
        std::int32_t root;
        const char* expected;
    } cases[] = {
        { "note lock on a reference rest", ". 30", "36a 31", { bit (0), 0, 0, 0, 0 }, 2, 0, ". 31" },
        { "note lock brings the note with its flags", "30as 31", ". 33", { bit (0), 0, 0, 0, 0 }, 2, 0, "30as 33" },
        { "note lock keeps a candidate note's flags", "30as", "36", { bit (0), 0, 0, 0, 0 }, 2, 0, "30" },
        { "note lock takes a tie", "30 -", "30 36", { bit (1), 0, 0, 0, 0 }, 2, 0, "30 -" },
        { "tie lock makes a tie", "30 -", "32 36a", { 0, 0, 0, bit (1), 0 }, 2, 0, "32 -" },
        { "tie lock replaces a candidate tie", "30 31as", "32 -", { 0, 0, 0, bit (1), 0 }, 2, 0, "32 31as" },
        { "tie lock leaves a non-tie alone", "30 31", "32 33", { 0, 0, 0, bit (1), 0 }, 2, 0, "32 33" },
        { "octave lock into row 1 from C", "24", "28", { 0, 0, 0, 0, bit (0) }, 1, 0, "16" },
        { "octave lock folds above C4", "24", "14", { 0, 0, 0, 0, bit (0) }, 3, 5, "38" },
        { "octave lock gives way to the note lock", "30", "28", { bit (0), 0, 0, 0, bit (0) }, 0, 0, "30" },
        { "accent lock on a reference tie clears", "30 -", "30 33a", { 0, bit (1), 0, 0, 0 }, 2, 0, "30 33" },
        { "accent lock copies a set accent", "30a", "33", { 0, bit (0), 0, 0, 0 }, 2, 0, "33a" },
        { "slide lock copies and clears", "30s 31", "33 34s", { 0, 0, bit (0) | bit (1), 0, 0 }, 2, 0, "33s 34" },
        { "flag locks skip a candidate rest", "30as", ".", { 0, bit (0), bit (0), 0, 0 }, 2, 0, "." },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The count of 9 is given to the candidate alone, so the check on the result shows which
        // side the step count comes from.
        const auto candidate = sketch (c.candidate, 9);
        const auto result = applyLocks (sketch (c.reference), candidate, c.locks, rowsOf (c.row), c.root);
        EXPECT_EQ (sketchOf (result), padded (c.expected));
        EXPECT_EQ (result.stepCount, 9);
        // Packing the result's own steps again must change nothing, so the entries are already in
        // the form that packSteps writes.
        EXPECT_EQ (packSteps (result, unpackSteps (result)), result);
    }
}

TEST (ApplyLocks, FullyLockedStepsKeepTheReferenceWhateverTheCandidate)
{
    // The locked steps cover different pairings of reference over candidate: note over note (0),
    // tie over note (1), rest over note (2), tie over tie (4), note over tie (5) and note over
    // rest (7).
    const auto reference = sketch ("30as - . 41 - 7s . 48a");
    const auto candidate = sketch ("12 13 14a 15s - - 16 .");
    StepLocks locks;
    for (const auto s : { 0, 1, 2, 4, 5, 7 })
        locks.setStep (s, true);

    std::array<std::int32_t, 16> rows {};
    // A whole-step lock includes the octave plane, and row 2 from C would move 7 to 31 and 48 to
    // 24. The reference pitches survive only because the note lock takes precedence.
    rows.fill (2);

    const auto result = unpackSteps (applyLocks (reference, candidate, locks, rows, 0));
    const auto ref = unpackSteps (reference);
    const auto cand = unpackSteps (candidate);
    for (const std::size_t s : { 0u, 1u, 2u, 4u, 5u, 7u })
        EXPECT_EQ (result[s], ref[s]) << "step " << s;
    // Unlocked steps keep the candidate's content.
    EXPECT_EQ (result[3], cand[3]);
    // The reference has a rest here and both neighbours are locked, so a lock that spilled over to
    // the next step would remove the candidate's 16.
    EXPECT_EQ (result[6], cand[6]);
}
