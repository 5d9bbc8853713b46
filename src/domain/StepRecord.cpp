// Recorded notes written into patterns, composed from the note and step edits.
#include "domain/StepRecord.h"

#include "domain/NoteEdits.h"

#include <algorithm>

namespace qarn::domain
{
    // Shifts by 12, since MIDI 12 is pitch 0, then folds by whole octaves, so the note name
    // survives: MIDI 61 gives 49, which becomes 37, and MIDI 5 gives -7, which becomes 5.
    std::int32_t wrapToPatternRange (std::int32_t midiNote) noexcept
    {
        // Widened so that no argument overflows; the result always lies in 0-48.
        const std::int64_t note = midiNote;
        auto p = note - 12;
        if (p > 48)
            p = 37 + (note - 61) % 12;
        if (p < 0)
            p = (p % 12 + 12) % 12;
        return static_cast<std::int32_t> (p);
    }

    Pattern recordStepNote (const Pattern& pattern, std::int32_t step, std::int32_t midiNote, std::int32_t velocity) noexcept
    {
        step = std::clamp (step, 0, 15);
        // Read from the incoming pattern before placeNote rewrites the step, and written back
        // last, so the outcome doesn't depend on what placeNote does to the flag.
        const auto slide = unpackSteps (pattern)[static_cast<std::size_t> (step)].slide != 0;

        auto result = placeNote (pattern, step, wrapToPatternRange (midiNote));
        result = setAccent (result, step, velocity >= 100);
        return setSlide (result, step, slide);
    }

    Pattern recordStepNoSlide (const Pattern& pattern, std::int32_t step, std::int32_t midiNote, std::int32_t velocity) noexcept
    {
        // Clamped again because recordStepNote clamps only its own copy: step 20 must clear the
        // slide of step 15, where the note went.
        return setSlide (recordStepNote (pattern, step, midiNote, velocity), std::clamp (step, 0, 15), false);
    }

    Pattern extendRecordedNote (const Pattern& pattern, std::int32_t start, std::int32_t end, bool slide)
    {
        start = std::clamp (start, 0, 15);
        const auto n = playingLength (pattern);

        const auto span = spanContaining (noteSpans (pattern), start);
        if (! span || span->first != start || span->startsWithTie)
            return pattern;

        // The inner max keeps the upper bound from falling below start, which std::clamp forbids:
        // with 12 playing steps and start 13, end becomes 13 and nothing grows.
        end = std::clamp (end, start, std::max (start, n - 1));

        auto result = pattern;
        if (end > start)
            result = setNoteLength (result, start, end);
        // False leaves a slide that is already there; it doesn't clear it.
        if (slide)
            result = setSlide (result, start, true);
        return result;
    }
}
