// The settings of one pedal chain, filled by the board host every block.
#pragma once

#include <array>
#include <cstdint>

namespace stomp
{

    /** One slot. A type the catalog does not hold (0, or an id from a newer version) is an empty slot;
        the id is kept as it is, so a session saved by a newer version keeps its choice. */
    struct RigSlotSettings
    {
        std::int32_t type = 0;
        bool on = true;
        float drive = 0.5f;       // first knob, 0..1
        float character = 0.5f;   // second knob, 0..1
        float levelDb = 0.0f;     // the slot's output level, or the pedal's own third knob (EQ's High)

        [[nodiscard]] bool operator== (const RigSlotSettings&) const noexcept = default;
    };

    /** The whole chain. Plain and trivially copyable, so it can cross threads by copy. */
    struct RigSettings
    {
        std::array<RigSlotSettings, 6> slots {};   // in signal order
        float inputDb = 0.0f;
        float outputDb = 0.0f;
        float mix = 1.0f;                // share of the processed signal, clamped to 0..1
        float lowKeepHz = 0.0f;          // lows below this bypass the pedals; off at 20.5 Hz and below
        float gateDb = -80.0f;           // off at -79.9 dB and below
        bool limiter = false;            // -0.3 dBFS peak limiter
        bool dcBlock = true;             // DC blocking after each pedal
        std::int32_t oversampling = 2;   // 0..3 = 1x, 2x, 4x, 8x (clamped)

        [[nodiscard]] bool operator== (const RigSettings&) const noexcept = default;
    };

}   // namespace stomp
