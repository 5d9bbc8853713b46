// Muted steps: which of them would sound, and the pattern with them silenced.
#pragma once

#include "domain/Pattern.h"

#include <cstdint>

namespace qarn::domain
{
    /** The muted steps among the playing ones that are notes or ties (bit s = step s); muted
        rests and steps past the step count are left out. */
    [[nodiscard]] std::uint32_t audibleMutedSteps (const Pattern& pattern, std::uint32_t muteMask) noexcept;

    /** The pattern as it is heard with its mutes: every muted step becomes a rest, and so does
        every tie that continues a silenced sound, so muting the first step of a held note silences
        the whole note. Runs over all sixteen steps. Unchanged, byte for byte, when nothing is
        silenced. The stored pattern keeps its notes; this is applied to what is played, sent and
        written. */
    [[nodiscard]] Pattern restMutedSteps (const Pattern& pattern, std::uint32_t muteMask) noexcept;
}
