// Controller changes on their way from the MIDI input threads and the audio thread to the pump.
#pragma once

#include <cstdint>

namespace qarn
{
    /** One control change (or note-on marker) from a controller input, a mapped input or the
        TB-03's knobs. Sources: 1 the controller input, 2 and up a mapped input, 0x100000 the
        TB-03. channel is 1-16, or 0 for a message without one. */
    struct ControllerEvent
    {
        static constexpr std::int32_t sourceControllerInput = 1;
        static constexpr std::int32_t sourceTb03Knobs = 0x100000;
        /** In place of a controller number: the event reports a note-on, value its velocity. */
        static constexpr std::int32_t noteOnMarker = 255;

        std::int32_t source = 0;
        std::int32_t channel = 0;
        std::int32_t controller = 0;
        std::int32_t value = 0;

        bool operator== (const ControllerEvent&) const noexcept = default;
    };

    /** A control change from the host's track, after the audio thread looked it up in the
        mapping table; mapped says the table already moved its parameter. */
    struct HostControllerEvent
    {
        std::uint8_t channel = 1;      // 1-16
        std::uint8_t controller = 0;   // 0-119
        std::uint8_t value = 0;        // 0-127
        bool mapped = false;

        bool operator== (const HostControllerEvent&) const noexcept = default;
    };
}
