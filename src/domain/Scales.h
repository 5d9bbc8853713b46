// Scales: a root with a 12-bit mask, the built-in scale list, and moving pitches into a scale.
#pragma once

#include "domain/Pattern.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qarn::domain
{
    /** A scale: a root pitch class (0 = C ... 11 = B) and a mask whose bit k is set when the pitch
        class k semitones above the root belongs to it. Only the low 12 bits count; a mask with all
        of them clear means no scale is set. Any root works: membership reduces it modulo 12.
        A fresh value is C with all twelve notes, as the tools start. */
    struct ScaleSpec
    {
        std::int32_t root = 0;
        std::uint16_t mask = 0x0fff;

        bool operator== (const ScaleSpec&) const noexcept = default;
    };

    /** One row of the built-in list. The mask is relative to the root, so bit 0 is always set. */
    struct ScaleInfo
    {
        std::string name;
        std::uint16_t mask = 0;
        std::string category;

        bool operator== (const ScaleInfo&) const noexcept = default;
    };

    /** The 37 built-in scales in menu order; not sorted by category, and findScaleByMask relies on
        the order. Built once on first use (safe from several threads at once), read-only after. */
    [[nodiscard]] const std::vector<ScaleInfo>& scaleTable();

    /** Index of the first built-in row whose mask equals the given one in all 16 bits, else -1.
        A mask with a bit above the twelve therefore matches nothing. */
    [[nodiscard]] std::int32_t findScaleByMask (std::uint16_t mask);

    /** OR of 1 << degree. Degrees outside 0-11 name no pitch class and are left out. */
    [[nodiscard]] std::uint16_t maskFromDegrees (const std::vector<std::int32_t>& degrees) noexcept;

    /** "C", "C#" ... "B" for index mod 12 (negative indices wrap too: -1 gives "B"). */
    [[nodiscard]] std::string pitchClassName (std::int32_t index);

    /** True when the low 12 bits of the mask are not all clear. */
    [[nodiscard]] bool isScaleSet (const ScaleSpec& scale) noexcept;

    /** Semitones of the pitch above the scale's root, 0-11, for any pitch and any root. */
    [[nodiscard]] std::int32_t scaleDegree (const ScaleSpec& scale, std::int32_t pitch) noexcept;

    /** True when the pitch's degree has its bit set; always false when no scale is set. */
    [[nodiscard]] bool isInScale (const ScaleSpec& scale, std::int32_t pitch) noexcept;

    /** How strongly a pitch anchors the scale's key: 4 root, 3 fifth, 2 minor or major third, 1 other. */
    [[nodiscard]] std::int32_t degreeWeight (const ScaleSpec& scale, std::int32_t pitch) noexcept;

    /** The next scale pitch strictly beyond the pitch in the direction (semitones per probe,
        normally +1 or -1), searched within 0-48, whether or not the pitch itself is in the scale.
        -1 when there is none: with no scale set, and for a direction of 0. Audio-thread safe. */
    [[nodiscard]] std::int32_t stepInScale (const ScaleSpec& scale, std::int32_t pitch, std::int32_t direction) noexcept;

    /** The nearest scale pitch within 12 semitones, never above highest nor below 0; the pitch
        itself wins, then the upper of two at equal distance. The pitch comes back unchanged with no
        scale set or nothing in reach. Callers pass 48 as highest. Audio-thread safe. */
    [[nodiscard]] std::int32_t snapToScale (const ScaleSpec& scale, std::int32_t pitch, std::int32_t highest) noexcept;

    /** The scale pitch the note at step index moves to when a pattern is fitted. steps is the view
        of the pattern before any note changed and count its playing length (held to 1-16). Of two
        candidates at equal distance it takes the pitch class the other playing notes use more,
        then the one nearer the notes around it (wrapping within the playing steps), then the
        stronger degree, else the upper. Allocates nothing. */
    [[nodiscard]] std::int32_t foldIntoScale (const PatternSteps& steps, std::int32_t count, std::int32_t index,
                                              std::int32_t pitch, const ScaleSpec& scale) noexcept;

    /** Folds every playing note step into the scale; ties, rests and steps past the step count
        are not touched. Every note is decided against the pattern as it was, so step order does
        not matter. Unchanged with no scale set. Allocates nothing. */
    [[nodiscard]] Pattern fitToScale (const Pattern& pattern, const ScaleSpec& scale) noexcept;
}
