// The pattern value: packing rule, step view, spans and the small whole-pattern operations.
#include <gtest/gtest.h>

#include "domain/Pattern.h"

using namespace qarn::domain;

namespace
{
    // The example layout: a note, a tie, a rest, a note that holds entry 1, then rests.
    Pattern examplePattern()
    {
        Pattern p;
        // The last two values of an entry, tie and rest, belong to the step with the same index.
        // Note, accent and slide belong to the n-th step that holds an entry, so the tie at step 1
        // and the rest at step 2 use none, and step 3 plays entry 1, pitch 40 with slide. Entries
        // 2 and 3 (43 and 31) are spare.
        p.entries[0] = { 36, 1, 0, 0, 0 };
        p.entries[1] = { 40, 0, 1, 1, 0 };
        p.entries[2] = { 43, 0, 0, 0, 1 };
        p.entries[3] = { 31, 0, 0, 0, 0 };
        for (std::size_t i = 4; i < 16; ++i)
            p.entries[i] = { 24, 0, 0, 0, 1 };
        return p;
    }

    // Steps not listed stay rests. The list must not be longer than the unpacked steps, because
    // the index is not checked.
    Pattern fromStates (std::initializer_list<StepState> states, std::uint8_t pitch = 30)
    {
        auto p = makeEmptyPattern();
        auto steps = unpackSteps (p);
        std::size_t i = 0;
        for (auto s : states)
        {
            steps[i].state = s;
            // The pitch is set on ties and rests too, but packing stores it only for steps that
            // hold an entry: a lone tie still leaves 24 in entry 0.
            steps[i].note = pitch;
            ++i;
        }
        return packSteps (p, steps);
    }
}

// A default pattern has zeroed tie and rest bytes, which read as notes of pitch 0, so silence has
// to come from makeEmptyPattern().
TEST (Pattern, DefaultAndEmptyDiffer)
{
    const Pattern fresh;
    const auto empty = makeEmptyPattern();

    for (const auto& step : unpackSteps (fresh))
    {
        EXPECT_EQ (step.state, StepState::note);
        EXPECT_EQ (step.note, 0);
    }
    for (const auto& step : unpackSteps (empty))
        EXPECT_EQ (step.state, StepState::rest);
    EXPECT_EQ (empty.entries[7].note, 24);
    EXPECT_EQ (empty.stepCount, 16);
    EXPECT_FALSE (empty.location.has_value());
    EXPECT_NE (fresh, empty);
}

// With no ties or rests, the entry index and the step index coincide.
TEST (Pattern, SixteenNoteStepsHoldEntriesInOrder)
{
    Pattern p;
    for (std::size_t i = 0; i < 16; ++i)
        p.entries[i].note = static_cast<std::uint8_t> (i);
    const auto steps = unpackSteps (p);
    for (std::size_t i = 0; i < 16; ++i)
    {
        EXPECT_EQ (steps[i].noteIndex, static_cast<int> (i));
        EXPECT_EQ (steps[i].note, i);
    }
}

TEST (Pattern, ExampleStepThreeSoundsEntryOne)
{
    const auto steps = unpackSteps (examplePattern());
    EXPECT_EQ (steps[0].state, StepState::note);
    EXPECT_EQ (steps[0].accent, 1);
    EXPECT_EQ (steps[1].state, StepState::tie);
    EXPECT_EQ (steps[1].noteIndex, -1);
    EXPECT_EQ (steps[2].state, StepState::rest);
    EXPECT_EQ (steps[3].state, StepState::note);
    EXPECT_EQ (steps[3].noteIndex, 1);
    EXPECT_EQ (steps[3].note, 40);
    EXPECT_EQ (steps[3].slide, 1);
}

// A rest whose tie byte is also set still uses up an entry, unlike a plain rest. The step view
// keeps bit 7 of the note, and packing an unchanged state must leave both bytes as they were.
TEST (Pattern, RestWithBothBytesSetKeepsItsEntry)
{
    auto p = makeEmptyPattern();
    p.entries[0] = { 0x95, 1, 1, 1, 1 };
    const auto steps = unpackSteps (p);
    EXPECT_EQ (steps[0].state, StepState::rest);
    EXPECT_EQ (steps[0].noteIndex, 0);
    EXPECT_EQ (steps[0].note, 0x95);
    const auto back = packSteps (p, steps);
    EXPECT_EQ (back, p);
    EXPECT_EQ (back.entries[0].tie, 1);
    EXPECT_EQ (back.entries[0].rest, 1);
}

TEST (Pattern, UnpackPackRoundTripIsByteExact)
{
    // Bit 7, odd flag bytes, spare entries and a location all survive.
    auto p = examplePattern();
    p.entries[5] = { 0x95, 7, 9, 2, 2 };
    p.entries[15] = { 99, 3, 4, 0, 5 };
    p.stepCount = 7;
    p.triplet = true;
    p.location = PatternLocation { 3, 15 };
    // The steps don't carry the spare entries, so packSteps() has to take those from the pattern
    // passed as its first argument.
    EXPECT_EQ (packSteps (p, unpackSteps (p)), p);

    Pattern fresh;
    EXPECT_EQ (packSteps (fresh, unpackSteps (fresh)), fresh);
}

// The new note at step 2 is the second one played, so it takes entry 1 and pushes 40 with its
// slide to entry 2, over the spare 43. Entry 3 is still spare and keeps 31.
TEST (Pattern, RestBecomingNoteShiftsLaterEntriesUp)
{
    const auto p = examplePattern();
    auto steps = unpackSteps (p);
    steps[2].state = StepState::note;
    steps[2].note = 38;
    steps[2].accent = 0;
    steps[2].slide = 0;
    const auto q = packSteps (p, steps);

    EXPECT_EQ (q.entries[2].tie, 0);
    EXPECT_EQ (q.entries[2].rest, 0);
    EXPECT_EQ (q.entries[1].note, 38);
    EXPECT_EQ (q.entries[1].slide, 0);
    EXPECT_EQ (q.entries[2].note, 40);
    EXPECT_EQ (q.entries[2].slide, 1);
    EXPECT_EQ (q.entries[3].note, 31);
}

// A step whose state changes gets exactly one byte set for a tie or a rest and none for a note.
TEST (Pattern, NewStatesGetCanonicalBytes)
{
    const auto p = fromStates ({ StepState::note, StepState::tie, StepState::rest });
    EXPECT_EQ (p.entries[0].tie, 0);
    EXPECT_EQ (p.entries[0].rest, 0);
    EXPECT_EQ (p.entries[1].tie, 1);
    EXPECT_EQ (p.entries[1].rest, 0);
    EXPECT_EQ (p.entries[2].tie, 0);
    EXPECT_EQ (p.entries[2].rest, 1);
}

TEST (Pattern, EqualityCountsSpareEntriesAndLocation)
{
    const auto p = examplePattern();
    auto spare = p;
    // Only two steps of the example play notes, so entry 3 is never reached and the step views
    // stay equal while the patterns differ.
    spare.entries[3].note = 32;
    EXPECT_EQ (unpackSteps (spare), unpackSteps (p));
    EXPECT_NE (spare, p);

    auto located = p;
    // Bank and slot zero is still a location, distinct from having none.
    located.location = PatternLocation { 0, 0 };
    EXPECT_NE (located, p);
}

TEST (Pattern, NoteSpans)
{
    using S = StepState;
    const struct
    {
        const char* name;
        Pattern pattern;
        std::vector<NoteSpan> spans;
    } cases[] = {
        { "tie at step 0", fromStates ({ S::tie }), { { 0, 0, 24, true } } },
        { "note tie tie rest tie", fromStates ({ S::note, S::tie, S::tie, S::rest, S::tie }, 33), { { 0, 2, 33, false }, { 4, 4, 24, true } } },
        { "example", examplePattern(), { { 0, 1, 36, false }, { 3, 3, 40, false } } },
    };

    // A span holds its first and last step, its pitch, and whether it opened with a tie. In the
    // second case the rest at step 3 ends the span 0 to 2, so the tie at step 4 opens a new one at
    // 24, not at the earlier 33.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (noteSpans (c.pattern), c.spans);
    }
}

// A rest that holds an entry passes its pitch on: the tie at step 1 sounds 41, not the 24 in entry
// 1.
TEST (Pattern, TieAfterRestWithEntryTakesItsPitch)
{
    auto p = makeEmptyPattern();
    p.entries[0] = { 41, 0, 0, 1, 1 };   // a rest that holds entry 0
    p.entries[1] = { 24, 0, 0, 1, 0 };   // a tie
    const auto spans = noteSpans (p);
    ASSERT_EQ (spans.size(), 1u);
    EXPECT_EQ (spans[0], (NoteSpan { 1, 1, 41, true }));
}

// The note at step 5 lies beyond the count of 4 and must still be reported.
TEST (Pattern, SpansIgnoreTheStepCount)
{
    auto p = fromStates ({ StepState::rest, StepState::rest, StepState::rest, StepState::rest, StepState::rest, StepState::note });
    p = withStepCount (p, 4);
    const auto spans = noteSpans (p);
    ASSERT_EQ (spans.size(), 1u);
    EXPECT_EQ (spans[0].first, 5);
}

TEST (Pattern, StepCountClampsAndCountBelowC1)
{
    const auto p = makeEmptyPattern();
    EXPECT_EQ (withStepCount (p, 0).stepCount, 1);
    EXPECT_EQ (withStepCount (p, 17).stepCount, 16);
    EXPECT_EQ (withStepCount (p, -5).stepCount, 1);
    EXPECT_EQ (withStepCount (p, 9).stepCount, 9);
    EXPECT_TRUE (withTriplet (p, true).triplet);

    Pattern low;                       // sixteen C0 notes
    low.entries[1].note = 0x80 | 11;   // bit 7 is ignored for the pitch
    low.entries[2].note = 12;
    // Fourteen zeros and the masked 11 are below 12; the 12 itself is not counted.
    EXPECT_EQ (countNotesBelowC1 (low), 15);
    low.stepCount = 0;   // looks at step 0 only
    EXPECT_EQ (countNotesBelowC1 (low), 1);
    // Steps 0 to 2 hold 0, 11 and 12, so two count.
    low.stepCount = 3;
    EXPECT_EQ (countNotesBelowC1 (low), 2);
}

// Clearing turns the steps into rests but keeps count and triplet; resetting also puts those back
// to 16 and off, and keeps just the location.
TEST (Pattern, ClearAndResetKeepWhatTheySay)
{
    auto p = examplePattern();
    p.stepCount = 5;
    p.triplet = true;
    p.location = PatternLocation { 2, 3 };

    const auto cleared = clearSteps (p);
    for (const auto& step : unpackSteps (cleared))
        EXPECT_EQ (step.state, StepState::rest);
    EXPECT_EQ (cleared.stepCount, 5);
    EXPECT_TRUE (cleared.triplet);
    EXPECT_EQ (cleared.entries[0].rest, 1);
    EXPECT_EQ (cleared.entries[0].tie, 0);

    const auto reset = resetToEmpty (p);
    EXPECT_EQ (reset.stepCount, 16);
    EXPECT_FALSE (reset.triplet);
    EXPECT_EQ (reset.location, p.location);
}
