// Octave rows of the steps, and folding and clamping of pitches.
#include "domain/OctaveRows.h"

#include "domain/NoteEdits.h"

#include <algorithm>

namespace qarn::domain
{
    namespace
    {
        constexpr std::int32_t topPitch = 48;

        // The plain remainder takes the sign of the value; this one stays in 0-11, so -1 gives 11.
        std::int64_t mod12 (std::int64_t value) noexcept
        {
            return ((value % 12) + 12) % 12;
        }

        struct RowRange
        {
            std::int64_t lowest = 0;
            std::int64_t highest = 4;

            std::int32_t clamp (std::int64_t row) const noexcept
            {
                return static_cast<std::int32_t> (row > highest ? highest : (row < lowest ? lowest : row));
            }
        };

        // The rows of the lowest and highest pitch bound all others: root 0 gives 0 to 4, while
        // root 5 gives -1 (0 is 5 below the root) to 3 (43 / 12).
        RowRange rowRangeFor (std::int32_t root) noexcept
        {
            return { octaveRowOf (0, root), octaveRowOf (topPitch, root) };
        }

        std::size_t at (std::int32_t step) noexcept
        {
            return static_cast<std::size_t> (step);
        }
    }

    // Works in two passes: note spans settle their rows first, then the remaining steps are filled
    // from left to right, so that an unset step finds its left neighbour's row already final.
    OctaveRows stepOctaveRows (const Pattern& pattern, const OctaveBands& bands, std::int32_t root)
    {
        const auto range = rowRangeFor (root);
        constexpr std::int32_t unsetRow = unsetOctaveBand;

        OctaveRows rows;
        // The marker tells the second pass which steps no note has claimed.
        rows.fill (unsetRow);

        for (const auto& span : noteSpans (pattern))
        {
            if (span.startsWithTie || span.first < 0 || span.first > 15)
                continue;

            const auto pitch = clampPitch (span.pitch);
            const std::int64_t band = bands[at (span.first)];
            // With root 0 and stored band 1 the row starts at 12, so pitch 24 still counts as its
            // top note and stays in row 1; with the band unset the same pitch gets row 2.
            const auto rowStart = root + 12 * band;

            // The top note of a row (its root an octave up) may stay in that row.
            const auto row = (band != unsetOctaveBand && rowStart <= pitch && pitch <= rowStart + 12)
                                 ? band
                                 : octaveRowOf (pitch, root);

            for (auto s = span.first; s <= std::min (span.last, 15); ++s)
                rows[at (s)] = range.clamp (row);
        }

        for (std::int32_t s = 0; s < 16; ++s)
        {
            if (rows[at (s)] != unsetRow)
                continue;

            const auto band = bands[at (s)];
            if (band != unsetOctaveBand)
                rows[at (s)] = range.clamp (band);
            else
                rows[at (s)] = s > 0 ? rows[at (s - 1)] : range.clamp (2);
        }

        return rows;
    }

    // Turns rows that were only derived into stored ones. The rows are computed once from the
    // bands passed in, so writing one span cannot influence the next.
    OctaveBands fixNoteRows (const Pattern& pattern, const OctaveBands& bands, std::int32_t root)
    {
        auto fixed = bands;
        const auto rows = stepOctaveRows (pattern, bands, root);

        for (const auto& span : noteSpans (pattern))
        {
            if (span.startsWithTie || span.first < 0)
                continue;

            for (auto s = span.first; s <= std::min (span.last, 15); ++s)
                fixed[at (s)] = static_cast<std::int8_t> (rows[at (s)]);
        }

        return fixed;
    }

    std::int32_t octaveRowOf (std::int32_t pitch, std::int32_t root) noexcept
    {
        // Division by 12 rounded towards minus infinity, in 64 bits so that no root overflows it.
        const auto fromRoot = std::int64_t { pitch } - root;
        // Adding 11 before dividing rounds away from zero on the negative side: -5 gives -1, -12
        // gives -1 and -13 gives -2. Plain division would put -5 in row 0.
        return static_cast<std::int32_t> (fromRoot >= 0 ? fromRoot / 12 : -((-fromRoot + 11) / 12));
    }

    std::int32_t foldPitch (std::int32_t pitchClass, std::int32_t row, std::int32_t root) noexcept
    {
        // 64-bit, so that no row or root a caller passes can overflow.
        const auto pitch = std::int64_t { pitchClass } + 12 * std::int64_t { row } + root;

        // Both 49 and 37 are one above a multiple of 12, so the pitch class survives: 49 gives 37,
        // 60 gives 48 and 61 gives 37 again.
        if (pitch > topPitch)
            return static_cast<std::int32_t> (mod12 (pitch - 49) + 37);
        // Negative pitches land in the lowest octave: -1 gives 11 and -12 gives 0.
        if (pitch < 0)
            return static_cast<std::int32_t> (mod12 (pitch));
        return static_cast<std::int32_t> (pitch);
    }

    OctaveEdit assignStepToRow (const Pattern& pattern, const OctaveBands& bands, std::int32_t step, std::int32_t row,
                                std::int32_t root)
    {
        OctaveEdit edit { pattern, bands };
        if (step < 0 || step > 15)
            return edit;

        // The pitch moves by the whole distance asked for; only the stored band is held to the
        // rows the root shows, so that C1 kept on top of row 0 still reaches C0 for root C.
        const auto stored = static_cast<std::int8_t> (rowRangeFor (root).clamp (row));
        const auto span = spanContaining (noteSpans (pattern), step);

        if (! span || span->startsWithTie)
        {
            edit.bands[at (step)] = stored;
            return edit;
        }

        const auto rows = stepOctaveRows (pattern, bands, root);
        const auto pitch = clampPitch (span->pitch);
        // The distance counts from the row the note sits in, not the one its pitch alone would
        // give. With root 0, pitch 24 held in row 1 and sent to row 2 becomes 36, the top note of
        // row 2; counted from its pitch row it would not move.
        const auto moved = std::int64_t { pitch } + 12 * (std::int64_t { row } - rows[at (span->first)]);
        if (moved < 0 || moved > topPitch)
            return edit;
        // An unmoved pitch skips the edit, because writing it would replace the note byte by its
        // clamped value. The bands below are stored either way.
        if (moved != pitch)
            edit.pattern = moveNote (pattern, span->first, span->first, static_cast<std::int32_t> (moved));
        for (auto s = span->first; s <= std::min (span->last, 15); ++s)
            edit.bands[at (s)] = stored;
        return edit;
    }

    // Only the sign of direction matters. A single note that would leave the range refuses the
    // whole move: going up, 36 reaches 48 and passes, 37 does not.
    bool canShiftPatternOctave (const Pattern& pattern, std::int32_t direction)
    {
        if (direction == 0)
            return false;
        const auto d = direction > 0 ? 1 : -1;

        auto any = false;
        for (const auto& span : noteSpans (pattern))
        {
            if (span.startsWithTie)
                continue;
            const auto moved = clampPitch (span.pitch) + 12 * d;
            if (moved < 0 || moved > topPitch)
                return false;
            any = true;
        }
        // Still false when no span starts with a note, so a pattern of rests cannot be shifted.
        return any;
    }

    std::optional<OctaveEdit> shiftPatternOctave (const Pattern& pattern, const OctaveBands& bands, std::int32_t root,
                                                  std::int32_t direction)
    {
        // Checked for all notes up front, so that no assignStepToRow call below can refuse its
        // note and leave the pattern half moved.
        if (! canShiftPatternOctave (pattern, direction))
            return std::nullopt;
        const auto d = direction > 0 ? 1 : -1;

        const auto range = rowRangeFor (root);
        // Taken before the loop: a step that inherits its row from a note would otherwise see the
        // note's new row and then be moved a second time.
        const auto rows = stepOctaveRows (pattern, bands, root);
        OctaveEdit edit { pattern, bands };
        std::array<bool, 16> inNote {};
        for (const auto& span : noteSpans (pattern))
        {
            if (span.startsWithTie)
                continue;
            edit = assignStepToRow (edit.pattern, edit.bands, span.first, rows[at (span.first)] + d, root);
            for (auto s = span.first; s <= std::min (span.last, 15); ++s)
                inNote[at (s)] = true;
        }
        // Steps outside the notes get a set band even if theirs was unset. At the edge they stay
        // put: row 4 with root 0 remains 4 when moving up.
        for (std::int32_t s = 0; s < 16; ++s)
            if (! inNote[at (s)])
                edit.bands[at (s)] = static_cast<std::int8_t> (range.clamp (std::int64_t { rows[at (s)] } + d));
        return edit;
    }

    // Bit 7 goes before the limit is applied: 0x98 gives 24, whereas limiting first would give 48.
    std::int32_t clampPitch (std::uint8_t note) noexcept
    {
        return std::min (note & 0x7f, 48);
    }
}
