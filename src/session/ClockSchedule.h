// Turns the published transport into MIDI clock bytes: start on a bar line, 24 per quarter, stop.
#pragma once

#include "realtime/ClockTransportSnapshot.h"

#include <array>
#include <cstdint>

namespace qarn
{
    /** The clock thread's state between passes: idle, anchored (a start tick on a bar line of four
        quarters is chosen and awaited) or started (FA went out, one F8 follows per tick).
        The position the clock stands for is the transport's position delayMs ago, so a positive
        delay makes every byte later by that much. A position that moves back by up to 2 ticks
        holds the clock; one that moves forward by up to 24 ticks gives a burst of F8 (at most 28
        bytes a pass, the rest in later passes); any larger jump gives FC and a fresh start.
        Threads: the clock thread only. Never allocates or locks. */
    class ClockSchedule
    {
    public:
        static constexpr int maxBytes = 28;
        using Bytes = std::array<std::uint8_t, maxBytes>;

        static constexpr std::uint8_t startByte = 0xfa;
        static constexpr std::uint8_t clockByte = 0xf8;
        static constexpr std::uint8_t stopByte = 0xfc;

        /** A snapshot older than this (ms) means the audio thread stopped publishing. */
        static constexpr double staleAfterMs = 250.0;

        /** The bytes to send now, written to out; returns their count. */
        int clockBytes (const ClockTransport& transport, double nowMs, double delayMs, Bytes& out) noexcept;

        /** When the next byte is due (ms on the clock the transport's times come from), or -1
            while not playing. */
        double nextTickTime (const ClockTransport& transport, double delayMs) const noexcept;

        /** FC when the clock is started (returns 1), else nothing (0); then idle. */
        int stop (Bytes& out) noexcept;

        bool isStarted() const noexcept { return started; }
        bool isAnchored() const noexcept { return anchored; }

    private:
        bool started = false;
        bool anchored = false;
        std::int64_t anchorTick = 0;
        std::int64_t lastTick = 0;
    };
}
