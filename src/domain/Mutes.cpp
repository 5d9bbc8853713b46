// Muted steps turned into rests.
#include "domain/Mutes.h"

#include <algorithm>

namespace qarn::domain
{
    namespace
    {
        bool isMuted (std::uint32_t muteMask, std::int32_t step) noexcept
        {
            // The step must lie in 0-31 for the shift to be defined; the loops here pass 0-15.
            return (muteMask >> static_cast<std::uint32_t> (step)) & 1u;
        }
    }

    std::uint32_t audibleMutedSteps (const Pattern& pattern, std::uint32_t muteMask) noexcept
    {
        if (muteMask == 0)
            return 0;

        const auto steps = unpackSteps (pattern);
        // The cap keeps the index inside the sixteen steps; a step count of 0 leaves the loop
        // empty.
        const auto playing = std::min (pattern.stepCount, 16);
        std::uint32_t audible = 0;

        for (std::int32_t s = 0; s < playing; ++s)
            if (isMuted (muteMask, s) && steps[static_cast<std::size_t> (s)].state != StepState::rest)
                audible |= 1u << static_cast<std::uint32_t> (s);

        return audible;
    }

    // With a note on step 0 held by ties on 1 and 2, muting step 0 turns all three into rests,
    // while muting step 1 keeps the note and silences 1 and 2.
    Pattern restMutedSteps (const Pattern& pattern, std::uint32_t muteMask) noexcept
    {
        if (muteMask == 0)
            return pattern;

        auto steps = unpackSteps (pattern);
        bool silenced = false;   // the sound running into this step is muted
        bool changed = false;

        for (std::int32_t s = 0; s < 16; ++s)
        {
            auto& step = steps[static_cast<std::size_t> (s)];

            if (step.state == StepState::rest)
            {
                // A rest ends the silenced sound, so a tie behind it is left alone unless it is
                // muted itself.
                silenced = false;
            }
            else if (isMuted (muteMask, s) || (step.state == StepState::tie && silenced))
            {
                step = PatternStep {};   // a rest holding no entry, note, accent and slide 0
                silenced = true;
                changed = true;
            }
            else
            {
                silenced = false;
            }
        }

        // Packing is skipped when no step changed, so the caller gets the original bytes back.
        return changed ? packSteps (pattern, steps) : pattern;
    }
}
