// What the audio thread tells the recorder: played notes and finished passes of the pattern.
#pragma once

#include <cstdint>
#include <optional>

namespace qarn
{
    /** How the recorder takes what is played: a copy of the pattern at the end of every pass,
        notes written into the running pattern, or notes written on one step after another. */
    enum class RecordMode : std::int32_t
    {
        passes = 0,
        overdub = 1,
        step = 2
    };

    /** The mode of its number (0 passes, 1 overdub, 2 step); nothing for any other number. */
    [[nodiscard]] constexpr std::optional<RecordMode> recordModeOf (int number) noexcept
    {
        if (number < 0 || number > 2)
            return std::nullopt;
        return static_cast<RecordMode> (number);
    }

    /** One entry of the queue from the audio thread to the pump. Plain value: it crosses a
        lock-free ring. */
    struct UiEvent
    {
        static constexpr std::uint8_t noteOn = 0;
        static constexpr std::uint8_t noteOff = 1;
        static constexpr std::uint8_t loopPassed = 2;

        std::uint8_t type = noteOn;
        /** For loopPassed: 1 when the pass that just ended was tracked from its start, 0 for a
            first pass that tracking joined more than half a step in. 1 for notes. */
        std::uint8_t wholeLoop = 1;
        std::int32_t loopCount = 0;   // passes counted since tracking began, at the event
        double stepPosition = 0.0;    // steps into the pattern (overdub notes), else 0
        std::uint8_t note = 0;        // MIDI note, after snapping to the scale
        std::uint8_t velocity = 0;

        bool operator== (const UiEvent&) const noexcept = default;
    };
}
