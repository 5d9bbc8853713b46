// The kick's beat times inside a block.
#include "processor/KickBeatTracker.h"

#include "processor/PatternPlayer.h"

#include <algorithm>
#include <cmath>

namespace qarn
{
    namespace
    {
        // Counted in samples. Rounding may place a beat that falls on sample 100 at 100.0000004,
        // and a bare ceil would then give 101.
        constexpr double sampleTolerance = 0.000001;
        constexpr double continuityTolerance = 0.01;   // quarters
    }

    // With running false, the next usable part ignores expectedPpq and works out lastBeat from its
    // own position.
    void KickBeatTracker::reset() noexcept
    {
        lastBeat = -1;
        expectedPpq = -1.0;
        running = false;
    }

    std::int32_t KickBeatTracker::beatsInBlock (const BlockTransport& transport, std::int32_t* offsets, std::int32_t capacity) noexcept
    {
        if (offsets == nullptr)
            capacity = 0;

        if (! transportIsUsable (transport))
        {
            reset();
            return 0;
        }

        const auto loopEnd = hostLoopSplit (transport);
        if (loopEnd > 0)
        {
            const auto split = splitTransport (transport, loopEnd);
            const auto count = beatsInPart (split.first, 0, offsets, capacity, 0);
            // The second part appends after the first part's count, and loopEnd shifts its offsets
            // so they still count from the start of the whole block.
            return beatsInPart (split.second, loopEnd, offsets, capacity, count);
        }
        return beatsInPart (transport, 0, offsets, capacity, 0);
    }

    std::int32_t KickBeatTracker::beatsInPart (const BlockTransport& part, std::int32_t partOffset, std::int32_t* offsets,
                                               std::int32_t capacity, std::int32_t count) noexcept
    {
        if (offsets == nullptr)
            capacity = 0;
        if (! transportIsUsable (part))
            return count;

        // Quarters per sample: 120 bpm at 48000 Hz gives 1/24000, so beats lie 24000 samples
        // apart.
        const auto qps = part.bpm / 60.0 / part.sampleRate;
        const auto p = part.ppqPosition;
        const auto samples = static_cast<double> (part.numSamples);
        const auto end = p + samples * qps;

        const auto loopLength = part.loopEndPpq - part.loopStartPpq;
        const auto wholeQuarters = std::round (loopLength);   // halves away from zero

        if (running && std::abs (p - expectedPpq) < continuityTolerance)
        {
            // Play runs on: lastBeat holds.
        }
        else if (running && part.looping && wholeQuarters >= 1.0 && std::abs (loopLength - wholeQuarters) < 0.000001 && std::abs (p - (expectedPpq - loopLength)) < continuityTolerance)
        {
            // The numbering moves back with the loop. With a loop from 4 to 8 and lastBeat 7, the
            // jump to 4 makes lastBeat 3, so beat 4 sounds; left at 7, it would silence the whole
            // next pass.
            expectedPpq -= loopLength;
            lastBeat -= static_cast<std::int64_t> (wholeQuarters);
        }
        else
        {
            // A beat on the first sample, or less than one sample before it, is still to come.
            lastBeat = static_cast<std::int64_t> (std::ceil (p - qps + 0.000000001)) - 1;
        }

        const auto offsetOf = [&] (std::int64_t beat) noexcept
        {
            return std::ceil ((static_cast<double> (beat) - p) / qps - sampleTolerance);
        };

        // Starts below the position so that a beat just passed but not yet given is still reached;
        // lastBeat filters out those already given.
        const auto first = static_cast<std::int64_t> (std::floor (p)) - 1;
        const auto last = static_cast<std::int64_t> (std::ceil (end));
        for (auto i = first; i <= last; ++i)
        {
            if (i <= lastBeat)
                continue;

            const auto offset = offsetOf (i);
            // A beat that rounds up to the block's length belongs to the next block. lastBeat
            // stays below it, so it is given there at offset 0.
            if (! (offset < samples))
                break;

            if (count >= capacity)
            {
                // The rest of the part's beats go unheard; skip to the last of them directly,
                // since a block of an absurd tempo may hold millions.
                auto beat = static_cast<std::int64_t> (std::floor (p + (samples - 1.0) * qps));
                // The floor above is only an estimate. Both loops settle it with the same offset
                // test as the main loop, so the next block neither repeats a skipped beat nor
                // loses its own first one. This also keeps lastBeat moving when capacity is 0.
                while (beat < last && offsetOf (beat + 1) < samples)
                    ++beat;
                while (beat > i && ! (offsetOf (beat) < samples))
                    --beat;
                lastBeat = beat;
                break;
            }

            // A beat slightly before the position has a negative offset and plays on the part's
            // first sample.
            offsets[count++] = static_cast<std::int32_t> (std::max (offset, 0.0)) + partOffset;
            lastBeat = i;
        }

        expectedPpq = end;
        running = true;
        return count;
    }
}
