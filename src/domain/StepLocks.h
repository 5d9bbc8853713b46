// Per-step lock planes, the per-slot edit context that undo steps carry, and the carrying of
// locked step aspects into a tool's result.
#pragma once

#include "domain/Pattern.h"

#include <array>
#include <cstdint>

namespace qarn::domain
{
    /** Five 16-step lock planes (bit s = step s, upper 16 bits always 0). A step is fully locked
        when its bit is set in all five. */
    struct StepLocks
    {
        std::uint32_t note = 0;
        std::uint32_t accent = 0;
        std::uint32_t slide = 0;
        std::uint32_t tie = 0;
        std::uint32_t octave = 0;

        bool operator== (const StepLocks&) const noexcept = default;

        /** True when any plane has any bit set. */
        [[nodiscard]] bool any() const noexcept;

        /** True when the step's bit is set in all five planes; false for a step outside 0-15. */
        [[nodiscard]] bool isFullyLocked (std::int32_t step) const noexcept;

        /** Sets or clears the step's bit in all five planes. A step outside 0-15 changes nothing,
            so the upper 16 bits stay clear. */
        void setStep (std::int32_t step, bool locked) noexcept;
    };

    /** The stored octave band of a step that has none. */
    constexpr std::int8_t unsetOctaveBand = 127;

    /** True for a band a step can hold, the rows -1 to 4; false for unsetOctaveBand and any
        other number, which stored files refuse. */
    constexpr bool isOctaveBand (int band) noexcept
    {
        return band >= -1 && band <= 4;
    }

    /** A slot's edit context: its stored octave bands (-1 to 4, or unset), its locks and its mute
        mask (bit s = step s muted). */
    struct SlotEditState
    {
        std::array<std::int8_t, 16> octaveBands { unsetOctaveBand, unsetOctaveBand, unsetOctaveBand, unsetOctaveBand,
                                                  unsetOctaveBand, unsetOctaveBand, unsetOctaveBand, unsetOctaveBand,
                                                  unsetOctaveBand, unsetOctaveBand, unsetOctaveBand, unsetOctaveBand,
                                                  unsetOctaveBand, unsetOctaveBand, unsetOctaveBand, unsetOctaveBand };
        StepLocks locks;
        std::uint32_t muteMask = 0;

        bool operator== (const SlotEditState&) const noexcept = default;
    };

    /** The candidate with the locked aspects of each step taken from the reference: the note plane
        carries the step's state and pitch, the tie plane its tie, the octave plane keeps the
        candidate's pitch class but puts it in rows[s] (octave rows counted from the root, as
        stepOctaveRows of the reference gives them), the accent and slide planes their flags.
        Without any lock the candidate comes back byte for byte. Step count, triplet flag and
        location are the candidate's. */
    [[nodiscard]] Pattern applyLocks (const Pattern& reference, const Pattern& candidate, const StepLocks& locks,
                                      const std::array<std::int32_t, 16>& rows, std::int32_t root) noexcept;
}
