// Muted steps: which would sound, and the pattern as it is heard.
#include <gtest/gtest.h>

#include "domain/Mutes.h"
#include "PatternSketch.h"

using namespace qarn::domain;
using qarn::test::padded;
using qarn::test::sketch;
using qarn::test::sketchOf;

// Bit n of the mask stands for step n. A set bit survives only when that step is a note or a tie
// inside the step count: 30 - 31 . under 0b1111 loses the rest at step 3 and gives 0b0111.
TEST (AudibleMutedSteps, CountsMutedNotesAndTiesThatPlay)
{
    const struct
    {
        const char* name;
        const char* pattern;
        std::int32_t stepCount;
        std::uint32_t mask, expected;
    } cases[] = {
        { "empty mask", "30 - 31", 16, 0, 0 },
        { "notes and ties", "30 - 31 .", 16, 0b1111, 0b0111 },
        { "muted rests are silent anyway", ". . 31", 16, 0b011, 0 },
        { "past the step count", "30 31 32 33", 2, 0b1111, 0b0011 },
        { "bits past step 15 name no step", "30", 16, 0xffff0000u, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (audibleMutedSteps (sketch (c.pattern, c.stepCount), c.mask), c.expected);
    }
}

TEST (RestMutedSteps, SilencesMutedStepsAndTheTiesThatHoldThem)
{
    const struct
    {
        const char* name;
        const char* pattern;
        std::uint32_t mask;
        const char* expected;
    } cases[] = {
        { "a muted note in the middle", "30 31 32 - - 33", 0b000100, "30 31 . . . 33" },
        { "muting the first step silences the held note", "30a - - 31", 0b0001, ". . . 31" },
        { "a muted tie silences the rest of the note", "30 - - 31", 0b0010, "30 . . 31" },
        { "a muted rest leaves the next tie", "30 . - 31", 0b0010, "30 . - 31" },
        { "steps past the step count too", "30 31 32 33 34", 0b10000, "30 31 32 33 ." },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // With a step count of 3 in every row, the longer patterns also show that muting reaches
        // past the playing steps: mask 0b10000 rests the 34 at step 4.
        const auto result = restMutedSteps (sketch (c.pattern, 3), c.mask);
        EXPECT_EQ (sketchOf (result), padded (c.expected));
        EXPECT_EQ (result.stepCount, 3);
        EXPECT_EQ (packSteps (result, unpackSteps (result)), result);
    }
}

TEST (RestMutedSteps, NothingSilencedMeansByteForByte)
{
    auto pattern = sketch ("30 . - 31");
    pattern.entries[1].note = 0x95;
    pattern.entries[6] = { 9, 1, 1, 1, 1 };   // a rest that holds an entry
    pattern.location = PatternLocation { 1, 2 };

    // None of these masks hits a sounding step: bit 1 is the rest before a tie, bit 6 a rest after
    // the last note, and bits 16 and up name no step. Whole-pattern equality also covers what a
    // sketch would hide, such as bit 7 and the location.
    for (const std::uint32_t mask : { 0u, 0b0010u, 0xffff0000u, 0b1000000u })
    {
        SCOPED_TRACE (mask);
        EXPECT_EQ (restMutedSteps (pattern, mask), pattern);
    }
}
