// Turns the published transport into MIDI clock bytes.
#include "session/ClockSchedule.h"

#include <cmath>

namespace qarn
{
    namespace
    {
        // Positions beyond this many ticks cannot be held in 64 bits (and no host plays there).
        constexpr double tickLimit = 1.0e15;
    }

    int ClockSchedule::clockBytes (const ClockTransport& transport, double nowMs, double delayMs, Bytes& out) noexcept
    {
        int n = 0;
        const auto ppqNow = (nowMs - delayMs - transport.timeMs) * transport.bpm / 60000.0 + transport.ppqPosition;
        const auto tickPosition = std::floor (ppqNow * 24.0 + 0.000001);

        // A position that is not a number (a host that sent garbage) counts as stopped as well.
        if (! transport.playing || ! (transport.bpm > 0.0) || nowMs - transport.timeMs > staleAfterMs || ! std::isfinite (tickPosition) || std::abs (tickPosition) > tickLimit)
        {
            if (started)
                out[static_cast<std::size_t> (n++)] = stopByte;
            started = false;
            anchored = false;
            return n;
        }

        const auto tick = static_cast<std::int64_t> (tickPosition);

        if (started && ! (lastTick - 2 <= tick && tick <= lastTick + 24))
        {
            out[static_cast<std::size_t> (n++)] = stopByte;   // the transport jumped
            started = false;
            anchored = false;
        }

        if (! started)
        {
            if (! anchored)
            {
                auto bar = std::floor (ppqNow * 0.25) * 4.0;
                if ((ppqNow - bar) * 24.0 >= 1.0)
                    bar += 4.0;   // more than a tick past this bar line: wait for the next one
                anchorTick = static_cast<std::int64_t> (std::llround (bar * 24.0));
                anchored = true;
            }

            if (tick < anchorTick)
                return n;

            out[static_cast<std::size_t> (n++)] = startByte;
            out[static_cast<std::size_t> (n++)] = clockByte;
            lastTick = anchorTick;
            started = true;
            anchored = false;
        }

        while (lastTick < tick && n < maxBytes)
        {
            out[static_cast<std::size_t> (n++)] = clockByte;
            ++lastTick;
        }
        return n;
    }

    double ClockSchedule::nextTickTime (const ClockTransport& transport, double delayMs) const noexcept
    {
        if (! transport.playing || ! (transport.bpm > 0.0))
            return -1.0;

        std::int64_t next = 0;
        if (started)
            next = lastTick + 1;
        else if (anchored)
            next = anchorTick;
        else
            return transport.timeMs;

        return (static_cast<double> (next) / 24.0 - transport.ppqPosition) * 60000.0 / transport.bpm + delayMs + transport.timeMs;
    }

    int ClockSchedule::stop (Bytes& out) noexcept
    {
        int n = 0;
        if (started)
            out[static_cast<std::size_t> (n++)] = stopByte;
        started = false;
        anchored = false;
        return n;
    }
}
