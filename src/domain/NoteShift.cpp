// Shifting selected notes in time.
#include "domain/NoteShift.h"

#include <algorithm>

namespace qarn::domain
{
    namespace
    {
        // One step's journey in a shift: from is read in the steps as they were, to is written in
        // the result. Both stay within 0-15 because each is below the wrap length.
        struct Move
        {
            std::int32_t from = 0;
            std::int32_t to = 0;
        };

        std::size_t at (std::int32_t step) noexcept
        {
            return static_cast<std::size_t> (step);
        }

        // The step must be 0-15 here; hasStep tests that range before it calls this, since
        // shifting by a negative or too large count is undefined.
        std::uint32_t bitOf (std::int32_t step) noexcept
        {
            return 1u << static_cast<std::uint32_t> (step);
        }

        bool hasStep (std::uint32_t mask, std::int32_t step) noexcept
        {
            return step >= 0 && step < 16 && (mask & bitOf (step)) != 0;
        }

        // Clears as well as sets, so a source step without the bit also removes one the
        // destination held.
        void copyBit (std::uint32_t& target, std::int32_t to, std::uint32_t source, std::int32_t from) noexcept
        {
            target = hasStep (source, from) ? (target | bitOf (to)) : (target & ~bitOf (to));
        }

        // The lock masks as member pointers, so clearing and copying treat them alike. A mask left
        // out of this list would stay behind when its step moves.
        std::array<std::uint32_t StepLocks::*, 5> lockPlanes() noexcept
        {
            return { &StepLocks::note, &StepLocks::accent, &StepLocks::slide, &StepLocks::tie, &StepLocks::octave };
        }

        // One selected note past the playing length widens the wrap for the whole shift: with step
        // count 8, a selected span over steps 6-9 gives 16, while one over 6-7 gives 8.
        std::int32_t wrapLengthOf (const Pattern& pattern, const std::vector<NoteSpan>& selected) noexcept
        {
            const auto playing = playingLength (pattern);
            for (const auto& span : selected)
                if (span.last >= playing)
                    return 16;
            return playing;
        }
    }

    std::vector<NoteSpan> selectedSpans (const std::vector<NoteSpan>& spans, std::uint32_t selection)
    {
        std::vector<NoteSpan> selected;
        // Only the first step of a span counts, so a selection bit on a tied step further in does
        // not pick the note.
        for (const auto& span : spans)
            if (! span.startsWithTie && hasStep (selection, span.first))
                selected.push_back (span);
        return selected;
    }

    std::int32_t shiftWrapLength (const Pattern& pattern, std::uint32_t selection)
    {
        return wrapLengthOf (pattern, selectedSpans (noteSpans (pattern), selection));
    }

    ShiftedNotes shiftSelectedNotes (const Pattern& pattern, const OctaveBands& bands, const StepLocks& locks,
                                     std::int32_t root, std::uint32_t selection, std::int32_t amount,
                                     bool carryStepData)
    {
        const auto spans = noteSpans (pattern);
        const auto selected = selectedSpans (spans, selection);
        if (selected.empty())
            return { pattern, bands, locks, 0 };

        const auto wrap = wrapLengthOf (pattern, selected);
        // The remainder of a negative amount is negative, hence the second round: amount -17 with
        // wrap 16 gives -1, then 15, which is one step earlier.
        const auto shift = ((amount % wrap) + wrap) % wrap;

        const auto steps = unpackSteps (pattern);
        // Rows are taken before anything moves, because a step without a band of its own takes its
        // row from its neighbour.
        const auto rows = stepOctaveRows (pattern, bands, root);

        std::uint32_t covered = 0;
        auto lo = selected.front().first;
        auto hi = selected.front().last;
        for (const auto& span : selected)
        {
            for (auto k = span.first; k <= span.last; ++k)
                covered |= bitOf (k);
            lo = std::min (lo, span.first);
            hi = std::max (hi, span.last);
        }

        // The selected notes first, then the rests between them; a span that would run past the
        // wrap length is cut there rather than continued at step 0.
        std::vector<Move> moves;
        for (const auto& span : selected)
        {
            // Only the start wraps. With wrap 16 and shift 2, a span over 12-14 starts at 14,
            // fills 14 and 15, and loses its third step; with shift 4 it starts at 0 and keeps all
            // three.
            const auto start = (span.first + shift) % wrap;
            for (auto k = span.first; k <= span.last; ++k)
            {
                const auto to = start + (k - span.first);
                if (to >= wrap)
                    break;
                moves.push_back ({ k, to });
            }
        }
        // Rests wrap one by one. Every destination equals (k + shift) % wrap for a different k, so
        // no two moves write the same step.
        for (auto k = lo; k <= hi; ++k)
            if (! hasStep (covered, k) && steps[at (k)].state == StepState::rest)
                moves.push_back ({ k, (k + shift) % wrap });

        std::uint32_t targets = 0;
        for (const auto& move : moves)
            targets |= bitOf (move.to);

        auto work = steps;
        // The whole selected span is emptied, cut steps included, so no tail of a shortened note
        // stays at the old place.
        for (std::int32_t k = 0; k < 16; ++k)
            if (hasStep (covered, k))
                work[at (k)] = PatternStep {};

        // Unselected notes (and spans that start with a tie) that anything lands on go whole.
        for (const auto& span : spans)
        {
            // Has to match the test in selectedSpans; otherwise a moving note could be treated as
            // one in the way, or the reverse.
            const bool isSelected = ! span.startsWithTie && hasStep (selection, span.first);
            if (isSelected)
                continue;

            bool hit = false;
            for (auto k = span.first; k <= span.last; ++k)
                hit = hit || hasStep (targets, k);

            if (hit)
                for (auto k = span.first; k <= span.last; ++k)
                    work[at (k)] = PatternStep {};
        }

        ShiftedNotes result { pattern, bands, locks, 0 };
        // All source bits go before any is copied. Clearing inside the copy loop would lose data:
        // after 0 to 1 had set bit 1, the move 1 to 2 would clear it again.
        if (carryStepData)
            for (const auto& move : moves)
                for (auto plane : lockPlanes())
                    result.locks.*plane &= ~bitOf (move.from);

        for (const auto& move : moves)
        {
            // Both are read from the untouched steps, not from work, so the order of the moves
            // does not matter even where sources and destinations overlap.
            const auto& source = steps[at (move.from)];
            const auto& before = steps[at (move.to)];
            auto& target = work[at (move.to)];

            target = PatternStep {};
            target.state = source.state;
            target.note = source.note;

            if (source.state == StepState::note)
            {
                // Without carried data the flags come from what the destination held before the
                // shift, even if that note has itself moved on. If it was a rest or a tie, the
                // note gets neither accent nor slide.
                const auto& flags = carryStepData ? source : before;
                const bool keepsFlags = carryStepData || before.state == StepState::note;
                target.accent = keepsFlags ? flags.accent : 0;
                target.slide = keepsFlags ? flags.slide : 0;
                result.movedNotes |= bitOf (move.to);
            }

            // Notes and ties get their computed row as a set band, so they no longer depend on a
            // neighbour. A rest passes on its stored band as it is, unset included.
            if (source.state != StepState::rest)
                result.octaveBands[at (move.to)] = static_cast<std::int8_t> (rows[at (move.from)]);
            else if (carryStepData)
                result.octaveBands[at (move.to)] = bands[at (move.from)];

            if (carryStepData)
                for (auto plane : lockPlanes())
                    copyBit (result.locks.*plane, move.to, locks.*plane, move.from);
        }

        // The original pattern is the base, so steps whose state did not change keep their tie and
        // rest bytes.
        result.pattern = packSteps (pattern, work);
        return result;
    }
}
