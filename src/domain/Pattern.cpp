// Packing and unpacking of the pattern value, and its small whole-pattern operations.
#include "domain/Pattern.h"

#include <algorithm>

namespace qarn::domain
{
    namespace
    {
        // Any nonzero byte counts as set, and rest is tested first, so a step with both bytes set
        // is a rest.
        StepState stateOf (const PatternEntry& entry) noexcept
        {
            if (entry.rest != 0)
                return StepState::rest;
            if (entry.tie != 0)
                return StepState::tie;
            return StepState::note;
        }

        // Compares the raw bytes, not the state: 0/0 (a note) holds an entry, and so does 1/1,
        // although stateOf calls that a rest. A lone tie or a lone rest holds none.
        bool holdsEntry (const PatternEntry& entry) noexcept
        {
            return entry.tie == entry.rest;
        }
    }

    Pattern makeEmptyPattern() noexcept
    {
        Pattern pattern;
        for (auto& entry : pattern.entries)
            entry = PatternEntry { 24, 0, 0, 0, 1 };
        return pattern;
    }

    // The entries array carries two layouts. Tie and rest bytes belong to the step of the same
    // index, while note, accent and slide are packed to the front, one set per step that holds an
    // entry. With a note, a plain rest and a note on steps 0-2, step 2 reads its pitch from entry
    // 1.
    PatternSteps unpackSteps (const Pattern& pattern) noexcept
    {
        PatternSteps steps {};
        std::size_t k = 0;

        for (std::size_t i = 0; i < steps.size(); ++i)
        {
            const auto& own = pattern.entries[i];
            auto& step = steps[i];
            step.state = stateOf (own);

            if (holdsEntry (own))
            {
                // Each step takes at most one entry, so k never passes 15 here.
                const auto& held = pattern.entries[k];
                step.noteIndex = static_cast<std::int32_t> (k);
                step.note = held.note;
                step.accent = held.accent;
                step.slide = held.slide;
                ++k;
            }
        }

        return steps;
    }

    // The inverse of unpackSteps, writing into a copy of base. Entries beyond the last one used
    // keep their old note, accent and slide.
    Pattern packSteps (Pattern base, const PatternSteps& steps) noexcept
    {
        const auto reference = unpackSteps (base);
        std::size_t k = 0;

        for (std::size_t i = 0; i < steps.size(); ++i)
        {
            auto& own = base.entries[i];
            const auto& step = steps[i];

            // Tie and rest bytes are rewritten only on a change of state. A rest with both bytes
            // set thus stays that way and goes on using an entry; normalising it would shift the
            // entries of all later notes.
            if (step.state != reference[i].state)
            {
                own.tie = step.state == StepState::tie ? 1 : 0;
                own.rest = step.state == StepState::rest ? 1 : 0;
            }

            // Tested after the bytes above are written, so entries are counted by the new layout,
            // as unpackSteps will count them on the next read.
            if (holdsEntry (own))
            {
                auto& held = base.entries[k];
                held.note = step.note;
                held.accent = step.accent;
                held.slide = step.slide;
                ++k;
            }
        }

        return base;
    }

    // One pass from left to right, so the spans come out in step order and never overlap.
    std::vector<NoteSpan> noteSpans (const Pattern& pattern)
    {
        const auto steps = unpackSteps (pattern);
        std::vector<NoteSpan> spans;

        for (std::int32_t i = 0; i < 16; ++i)
        {
            const auto& step = steps[static_cast<std::size_t> (i)];

            if (step.state == StepState::rest)
                continue;

            // A tie extends a span only when that span ends on the step just before. For note,
            // tie, rest, tie the result is a span over 0-1 and a second one at 3 that starts with
            // a tie.
            if (step.state == StepState::tie && ! spans.empty() && spans.back().last == i - 1)
            {
                spans.back().last = i;
                continue;
            }

            NoteSpan span;
            span.first = i;
            span.last = i;
            span.startsWithTie = step.state == StepState::tie;

            if (step.state == StepState::note)
            {
                // The raw note byte, bit 7 included; callers that need a pitch within range pass
                // it through clampPitch.
                span.pitch = step.note;
            }
            else
            {
                // A tie that continues nothing sounds the nearest earlier non-tie step's note when
                // that step holds an entry (a rest with both bytes set does), else C2.
                span.pitch = 24;
                for (auto j = i - 1; j >= 0; --j)
                {
                    const auto& earlier = steps[static_cast<std::size_t> (j)];
                    if (earlier.state == StepState::tie)
                        continue;
                    if (earlier.noteIndex >= 0)
                        span.pitch = earlier.note;
                    break;
                }
            }

            spans.push_back (span);
        }

        return spans;
    }

    std::int32_t playingLength (const Pattern& pattern) noexcept
    {
        // Holds whatever count is stored to 1-16, so loops up to it stay inside the sixteen steps
        // and a wrap by it never divides by zero.
        return std::clamp (pattern.stepCount, 1, 16);
    }

    Pattern withStepCount (Pattern pattern, std::int32_t count) noexcept
    {
        pattern.stepCount = std::clamp (count, 1, 16);
        return pattern;
    }

    Pattern withTriplet (Pattern pattern, bool triplet) noexcept
    {
        pattern.triplet = triplet;
        return pattern;
    }

    // Only the states change. A former note gives up its entry, but its note byte stays in the
    // array, and a rest with both bytes set keeps its entry.
    Pattern clearSteps (Pattern pattern) noexcept
    {
        auto steps = unpackSteps (pattern);
        for (auto& step : steps)
            step.state = StepState::rest;
        return packSteps (pattern, steps);
    }

    // Unlike makeEmptyPattern this starts from the given pattern, so whatever is not reset here,
    // such as old note bytes, is carried over.
    Pattern resetToEmpty (Pattern pattern) noexcept
    {
        pattern = clearSteps (pattern);
        pattern.stepCount = 16;
        pattern.triplet = false;
        return pattern;
    }

    std::int32_t countNotesBelowC1 (const Pattern& pattern) noexcept
    {
        const auto steps = unpackSteps (pattern);
        const auto playing = playingLength (pattern);
        std::int32_t count = 0;

        for (std::int32_t i = 0; i < playing; ++i)
        {
            const auto& step = steps[static_cast<std::size_t> (i)];
            // Ties are not counted, so a held note counts once. Bit 7 is masked out first: 0x85 is
            // pitch 5 and counts.
            if (step.state == StepState::note && (step.note & 0x7f) < 12)
                ++count;
        }

        return count;
    }
}
