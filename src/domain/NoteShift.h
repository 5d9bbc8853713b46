// Moving the selected notes of a pattern in time, with the side data that belongs to their steps.
#pragma once

#include "domain/OctaveRows.h"
#include "domain/Pattern.h"
#include "domain/StepLocks.h"

#include <cstdint>
#include <vector>

namespace qarn::domain
{
    /** A shifted pattern with its octave bands and locks, and where the moved notes landed
        (bit t = a moved note step now at step t; moved ties and rests are not marked). */
    struct [[nodiscard]] ShiftedNotes
    {
        Pattern pattern;
        OctaveBands octaveBands {};
        StepLocks locks;
        std::uint32_t movedNotes = 0;

        bool operator== (const ShiftedNotes&) const noexcept = default;
    };

    /** The spans whose first step is in the selection and that start with a note, in order. */
    [[nodiscard]] std::vector<NoteSpan> selectedSpans (const std::vector<NoteSpan>& spans, std::uint32_t selection);

    /** The playing length (step count held to 1-16), or 16 when a selected span reaches past it. */
    [[nodiscard]] std::int32_t shiftWrapLength (const Pattern& pattern, std::uint32_t selection);

    /** Moves the selected notes, and the rests between them, by amount steps (positive is later),
        wrapping within shiftWrapLength; a note that would run past the end is cut there. An
        unselected note that anything lands on is deleted whole. Each moved note or tie keeps the
        octave row it sounded in (written as a set band). With carryStepData the accents, slides,
        lock bits and rest bands travel with the moved steps; without it they stay with the step
        grid, so a note moved onto a note takes that note's accent and slide. Called on the state
        from the start of a run of presses with the accumulated amount, so repeated presses never
        pile up cuts. An empty selection returns everything unchanged. */
    ShiftedNotes shiftSelectedNotes (const Pattern& pattern, const OctaveBands& bands, const StepLocks& locks,
                                     std::int32_t root, std::uint32_t selection, std::int32_t amount,
                                     bool carryStepData);
}
