// Sixteen-step sets as bit masks (bit s = step s), as the views' selections, locks and mutes are.
#pragma once

#include <juce_core/juce_core.h>

#include <bit>
#include <cstddef>
#include <cstdint>

namespace qarn::ui
{
    /** The step's bit; no bit for a step outside 0..15. */
    [[nodiscard]] inline std::uint32_t stepBit (int step) noexcept
    {
        return step >= 0 && step < 16 ? (1u << step) : 0u;
    }

    /** The step as an index into a 16-entry array, held to 0..15. */
    [[nodiscard]] inline std::size_t stepIndex (int step) noexcept
    {
        return static_cast<std::size_t> (juce::jlimit (0, 15, step));
    }

    /** The lowest step in the set, or -1 for an empty set. */
    [[nodiscard]] inline int lowestStep (std::uint32_t steps) noexcept
    {
        return steps == 0 ? -1 : std::countr_zero (steps);
    }

    /** Whether any step from first to last (each held to 0..15) is in the set. */
    [[nodiscard]] inline bool anyStepIn (std::uint32_t steps, int first, int last) noexcept
    {
        for (auto s = juce::jmax (first, 0); s <= juce::jmin (last, 15); ++s)
            if ((steps & stepBit (s)) != 0)
                return true;
        return false;
    }

    /** The set with the steps from first to last (each held to 0..15) added or taken out. */
    [[nodiscard]] inline std::uint32_t withStepRange (std::uint32_t steps, int first, int last, bool on) noexcept
    {
        for (auto s = juce::jmax (first, 0); s <= juce::jmin (last, 15); ++s)
            steps = on ? (steps | stepBit (s)) : (steps & ~stepBit (s));
        return steps;
    }
}
