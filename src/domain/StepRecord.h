// The edits that turn recorded MIDI notes into pattern steps.
#pragma once

#include "domain/Pattern.h"

#include <cstdint>

namespace qarn::domain
{
    /** The pitch 0-48 of a MIDI note number (MIDI 12 is C0). Notes above the range land in the top
        twelve pitches 37-48, notes below it in the bottom octave, so every key records something. */
    [[nodiscard]] std::int32_t wrapToPatternRange (std::int32_t midiNote) noexcept;

    /** Writes a one-step note of the folded pitch at the step (held to 0-15), accented from a
        velocity of 100 up. The step keeps the slide it had as a note; over a tie or a plain rest
        the note has none. Ties that continued the step become rests. Step recording's form. */
    [[nodiscard]] Pattern recordStepNote (const Pattern& pattern, std::int32_t step, std::int32_t midiNote,
                                          std::int32_t velocity) noexcept;

    /** recordStepNote with the slide of the step cleared. Live recording's form. */
    [[nodiscard]] Pattern recordStepNoSlide (const Pattern& pattern, std::int32_t step, std::int32_t midiNote,
                                             std::int32_t velocity) noexcept;

    /** Lengthens the note that starts at the start step (held to 0-15) to the end step, never past
        the last playing step, and sets its slide when asked, whether or not it grew. Does nothing
        when no plain note starts at the start step (a rest, a tie, or a span that starts with one). */
    [[nodiscard]] Pattern extendRecordedNote (const Pattern& pattern, std::int32_t start, std::int32_t end, bool slide);
}
