// Small scale facts that the slot switch and the tool settings share.
#pragma once

#include "domain/Scales.h"
#include "domain/ToolSettings.h"

namespace qarn
{
    /** All twelve notes on C: what a slot without a scale of its own reads as. A slot scale equal
        to it is stored as no scale. */
    inline constexpr domain::ScaleSpec allNotesScale { 0, 4095 };

    /** The global scale the tool settings hold. */
    [[nodiscard]] constexpr domain::ScaleSpec scaleOf (const domain::ToolSettings& tools) noexcept
    {
        return { tools.scaleRoot, tools.scaleMask };
    }

    /** The shift in -6..+5 semitones congruent to to - from modulo 12: the shortest way between
        two roots, a tritone going down. */
    [[nodiscard]] constexpr int shortestShift (int from, int to) noexcept
    {
        return ((to - from) % 12 + 18) % 12 - 6;
    }
}
