// The elementary edits of a pattern's notes and steps, each a pure function from pattern to pattern.
#pragma once

#include "domain/Pattern.h"
#include "domain/Scales.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace qarn::domain
{
    /* Every edit unpacks its input, changes steps and packs them back into the input, so only steps
       whose state changed get new tie and rest bytes, note entries are re-packed in step order and
       the step count, triplet flag and location stay. An edit whose preconditions are not met
       returns its input unchanged: a step index outside 0-15 (negative included), no note where
       one must start, or a pitch argument outside 0-48, which no note may take. Pitches written
       are 0-48 with bit 7 clear; steps an edit does not touch keep their note byte exactly.
       Selections are step sets, bit s = step s. Any thread; edits that look at spans allocate. */

    /** The step as a note of the pitch. A step that held an entry keeps its own accent and slide,
        so a note moved or re-pitched onto it takes those; a tie or a plain rest gets neither. */
    [[nodiscard]] PatternStep makeNoteStep (PatternStep step, std::uint8_t pitch) noexcept;

    /** The note byte a tie at the step continues: that of the nearest earlier step that is not a
        tie when it holds an entry, else 24 (C2), also when the ties run back past step 0. */
    [[nodiscard]] std::uint8_t tiedPitchAt (const PatternSteps& steps, std::int32_t step) noexcept;

    /** The span whose first step is the step, if any. */
    [[nodiscard]] std::optional<NoteSpan> spanStartingAt (const Pattern& pattern, std::int32_t step);

    /** The first span that covers the step, if any. */
    [[nodiscard]] std::optional<NoteSpan> spanContaining (const std::vector<NoteSpan>& spans, std::int32_t step) noexcept;

    /** A one-step note at the step; ties that continued the step become rests, so a note placed
        inside a longer one splits it. */
    [[nodiscard]] Pattern placeNote (const Pattern& pattern, std::int32_t step, std::int32_t pitch) noexcept;

    /** Re-pitches the whole note sounding at the step, keeping its place, length, accent and
        slide; on a rest, or in a span that starts with a tie, places a one-step note instead. */
    [[nodiscard]] Pattern setNoteAt (const Pattern& pattern, std::int32_t step, std::int32_t pitch);

    /** Moves the note starting at from so it starts at to with the pitch and the same length,
        cut at step 15. A tie right after its new end becomes a rest, so no other note runs on. */
    [[nodiscard]] Pattern moveNote (const Pattern& pattern, std::int32_t from, std::int32_t to, std::int32_t pitch);

    /** Makes the note starting at start end at end (held to start-15), running over whatever
        follows when lengthened and leaving rests where it is cut. */
    [[nodiscard]] Pattern setNoteLength (const Pattern& pattern, std::int32_t start, std::int32_t end);

    /** Removes the note starting at the step; a step inside a note deletes nothing. */
    [[nodiscard]] Pattern deleteNoteAt (const Pattern& pattern, std::int32_t start);

    /** Accent of a note step; ties and rests carry none and stay as they are. */
    [[nodiscard]] Pattern setAccent (const Pattern& pattern, std::int32_t step, bool on) noexcept;

    /** Slide of a note step; ties and rests carry none and stay as they are. */
    [[nodiscard]] Pattern setSlide (const Pattern& pattern, std::int32_t step, bool on) noexcept;

    /** On: the step (a note or a rest) continues the note before it; refused at step 0 and after
        a rest. Off: a tie becomes a note of the pitch it sounded, without accent or slide. */
    [[nodiscard]] Pattern setTie (const Pattern& pattern, std::int32_t step, bool on) noexcept;

    /** Splits the tied note covering the step into one note per step of its pitch, then
        re-pitches the step. */
    [[nodiscard]] Pattern breakTieAt (const Pattern& pattern, std::int32_t step, std::int32_t pitch);

    /** Rotates the playing steps by amount (positive is later), whole steps with their notes;
        steps past the step count stay. */
    [[nodiscard]] Pattern rotateSteps (const Pattern& pattern, std::int32_t amount) noexcept;

    /** Every note step of all sixteen by semitones, folded back by an octave past either end of
        0-48; a note still out of range after that keeps its byte. */
    [[nodiscard]] Pattern transposeAll (const Pattern& pattern, std::int32_t semitones) noexcept;

    /** The playing note steps by semitones, the amount cut so that the whole shape stays in 0-48.
        A move never goes the other way: with a note already above 48 an upward move does nothing. */
    [[nodiscard]] Pattern transposeInRange (const Pattern& pattern, std::int32_t semitones) noexcept;

    /** The selected note steps of all sixteen, by the rule of transposeInRange. */
    [[nodiscard]] Pattern transposeSelected (const Pattern& pattern, std::uint32_t selection, std::int32_t semitones) noexcept;

    /** Each playing note step to the next scale note in the direction (+1 or -1); unchanged when
        any of them has none within 0-48, and so always with no scale set or a direction of 0. */
    [[nodiscard]] Pattern transposeByDegrees (const Pattern& pattern, const ScaleSpec& scale, std::int32_t direction) noexcept;

    /** The selected note steps of all sixteen, by the rule of transposeByDegrees. */
    [[nodiscard]] Pattern transposeSelectedByDegrees (const Pattern& pattern, std::uint32_t selection,
                                                      const ScaleSpec& scale, std::int32_t direction) noexcept;
}
