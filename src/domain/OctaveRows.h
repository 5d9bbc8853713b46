// The octave row of every step, counted from the scale root, and the pitch helpers that go with it.
#pragma once

#include "domain/Pattern.h"
#include "domain/StepLocks.h"

#include <array>
#include <cstdint>
#include <optional>

namespace qarn::domain
{
    /** A slot's stored octave bands: one row number per step, or unsetOctaveBand. */
    using OctaveBands = std::array<std::int8_t, 16>;

    /** One octave row per step. Row r holds the pitches root + 12r to root + 12r + 11, so rows run
        0-4 for root C (row 4 holds only C4) and -1 to 3 for the other roots. */
    using OctaveRows = std::array<std::int32_t, 16>;

    /** The row each step sits in. A note span that starts with a note keeps its stored band while
        its pitch lies within that row or on the row's top note (root + 12 above its start), else
        takes the row of its pitch; the whole span gets that row. Every other step takes its own
        stored band or, when unset, the row of the step before it (row 2 at step 0). Every row is
        held to the range the root allows. */
    [[nodiscard]] OctaveRows stepOctaveRows (const Pattern& pattern, const OctaveBands& bands, std::int32_t root);

    /** The stored bands with the computed row written into every step of every note span that
        starts with a note; all other bands, unset ones included, stay as stored. */
    [[nodiscard]] OctaveBands fixNoteRows (const Pattern& pattern, const OctaveBands& bands, std::int32_t root);

    /** The row the pitch lies in, counted from the root: pitches below the root are in row -1
        and lower, never row 0. Any pitch and root. */
    [[nodiscard]] std::int32_t octaveRowOf (std::int32_t pitch, std::int32_t root) noexcept;

    /** The pitch pitchClass semitones above the root in the given row, brought into 0-48 with
        its pitch class kept: above C4 into 37-48, below C0 into 0-11. */
    [[nodiscard]] std::int32_t foldPitch (std::int32_t pitchClass, std::int32_t row, std::int32_t root) noexcept;

    /** A pattern with its octave bands, as an octave edit leaves them. */
    struct OctaveEdit
    {
        Pattern pattern;
        OctaveBands bands;

        bool operator== (const OctaveEdit&) const noexcept = default;
    };

    /** Puts the step in the row. A step inside a note span that starts with a note moves the whole
        span by whole octaves, from the row it is in now (stepOctaveRows) to the row asked for, and
        stores the row in the bands of every step of the span; when the moved pitch would leave
        0-48 nothing changes. A step without such a note only stores the row in its own band. The
        pitch moves by the full distance even when the row lies beyond the rows the root shows (the
        row below row 0 for root C); the band stored is held to those rows. A note's byte keeps bit
        7 and a pitch above C4 until its pitch really changes. A step outside 0-15 changes nothing. */
    [[nodiscard]] OctaveEdit assignStepToRow (const Pattern& pattern, const OctaveBands& bands, std::int32_t step,
                                              std::int32_t row, std::int32_t root);

    /** Whether the whole pattern can move an octave up (+1) or down (-1): it has a note span that
        starts with a note, and every such note (at most C4) stays within 0-48 when moved. */
    [[nodiscard]] bool canShiftPatternOctave (const Pattern& pattern, std::int32_t direction);

    /** The whole pattern an octave up (+1) or down (-1): every note span that starts with a note
        moves one row and keeps its place in the octave, and every other step's row moves with it
        (held to the rows the root shows). Every note moves, or none: nothing when
        canShiftPatternOctave says no or the direction is 0. */
    [[nodiscard]] std::optional<OctaveEdit> shiftPatternOctave (const Pattern& pattern, const OctaveBands& bands,
                                                                std::int32_t root, std::int32_t direction);

    /** The pitch of a note byte (bit 7 cleared), at most 48. */
    [[nodiscard]] std::int32_t clampPitch (std::uint8_t note) noexcept;
}
